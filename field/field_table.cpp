// field_table.cpp -- the blob field from tables of the fall-off: the same
// walks and the same bytes as field.cpp, without its three divisions a
// pixel. What the DOS build runs as render_field.
//
// A blob's part of a sum, strength / ((dx^2 + dy^2) >> 2), depends on the
// offset alone once the strength is fixed, and the demo's three blobs share
// one strength. Tables hold it for that strength:
//
//  - near: every |dx| < 384, |dy| <= 127, as bytes: from a quarter of 134
//    on a part is at most 253. Right of a blob's centre its parts along a
//    row are consecutive bytes of a row of the table, left of it the same
//    bytes backwards, so a pixel reads each blob's part with one load at
//    its column through a pointer set once for the stretch.
//  - inner: the rows nearer than that (|dy| <= 23) as words, and square:
//    the rest of a square's rows (|dy| <= 60) as bytes, both a square wide
//    (dx = -60 .. 59), so that the walks of a blob's own square change
//    tables at no column.
//  - far: on the rows past the near table (|dy| >= 128) a part is at most
//    8; for each value, the |dx| up to which a part has it. A blob that far
//    from a row has its parts along the row written out into a row of its
//    own once, from those, and is read from it like a right one.
//
// Past the near table's columns, on its rows, a blob adds nothing: it reads
// a row of zeros, as if right of its centre.
//
// A row is cut into stretches at the columns where some blob passes from one
// of these to another; inside a stretch each blob is inner, or read forwards
// (right of its centre, in its square's rows, far, nothing) or backwards
// (left), and the stretch is walked by a loop made for that mix. The
// stretches are kept from one row to the next while no blob changes kind,
// their pointers moved a table row: the rows where one may, or a square
// begins or ends, follow from the centres. The walks of the squares that
// share a row go on together in the order of their columns, so that no
// column is visited twice and none needs marking; a square's row where no
// sum can top 100 is not walked at all. The division by 10 for the colour
// comes from a table; in a blob's ring, where its own part alone is drawn
// and no sum can leave the table, the DOS build's loops draw without a
// test, and where two of a stretch's parts are small they add them as one
// byte.
//
// The tables are made for the strength the balls have, the first time it is
// seen (61,000 divisions, once). Balls of unequal strengths, of strength 0
// or of more than 34000 are drawn by field.cpp: the check is made every call.

#include "field/field_table.h"

#include <string.h>

#include "field/field.h"
#include "frame/frame.h"

constexpr int32_t NEAR_COLUMNS = 384;  // near: |dx| = 0 .. 383
constexpr int32_t NEAR_ROWS = 127;     // near: |dy| = 0 .. 127
constexpr int32_t INNER_ROWS = 24;     // inner: |dy| = 0 .. 23,
constexpr int32_t INNER_COLUMNS = 60;  // dx = -60 .. 59, a square's width
// A quarter of 134 is the nearest a near byte may be: 34000 / 134 = 253;
// every offset with d2 < 4 * 134 lies in the inner table.
constexpr uint32_t NEAR_QUARTER = 134;
constexpr uint32_t NEAR_MOST = TABLE_STRENGTH_MAX / NEAR_QUARTER;  // the largest near byte
static_assert(NEAR_MOST < 256, "near parts fit a byte");
static_assert((INNER_ROWS - 1) * (INNER_ROWS - 1) < 4 * NEAR_QUARTER && INNER_ROWS * INNER_ROWS >= 4 * NEAR_QUARTER,
              "the inner rows hold every offset nearer than a quarter of 134, and no more rows");
static_assert(INNER_COLUMNS == int32_t(FIELD_HALF), "a blob's own square has no column where it changes tables");
static_assert(NEAR_ROWS >= int32_t(FIELD_HALF) && NEAR_COLUMNS >= int32_t(FIELD_HALF), "a blob's own square is near");
static_assert(NEAR_COLUMNS * NEAR_COLUMNS > 4 * TABLE_STRENGTH_MAX + 3,
              "past the near table's columns a blob adds nothing on its rows");

static uint8_t near_part[NEAR_ROWS + 1][NEAR_COLUMNS];
static uint16_t inner_part[INNER_ROWS][2 * INNER_COLUMNS];
// The rest of a square's rows, |dy| = 24 .. 60, a square wide, as bytes:
// the near table again, but read forwards across the centre.
static uint8_t square_part[FIELD_HALF + 1 - INNER_ROWS][2 * INNER_COLUMNS];

// far_reach[|dy| - 128][v - 1]: the largest |dx| at which a blob's part on
// that row is v or more, -1 where it is less everywhere. Past row 368 a
// blob of 34000 adds nothing at all.
constexpr int32_t FAR_FIRST = NEAR_ROWS + 1;
constexpr int32_t FAR_ROWS = 369 - FAR_FIRST;
constexpr uint32_t FAR_MOST = TABLE_STRENGTH_MAX / (FAR_FIRST * FAR_FIRST / 4);  // 8
static_assert(uint32_t(FAR_FIRST + FAR_ROWS) * uint32_t(FAR_FIRST + FAR_ROWS) > 4 * TABLE_STRENGTH_MAX + 3,
              "past the far rows a blob adds nothing");
static int16_t far_reach[FAR_ROWS][FAR_MOST];
// A far blob's parts along the row being drawn, from its first walk's
// column on.
static uint8_t far_row[BALL_COUNT][FRAME_WIDTH];

// ring_near[|dy|] .. ring_far[|dy|]: the |dx| at which a blob's own part
// alone is drawn (101 or more) and, with two more parts of a byte each,
// stays within the colour table (2,153 or less): no pixel there needs a
// test. None on a row where ring_near > ring_far.
constexpr uint32_t RING_LEAST = INK_THRESHOLD + 1, RING_MOST = INK_THRESHOLD + 256 * INK_BAND - 1 - 2 * NEAR_MOST;
static int8_t ring_near[FIELD_HALF + 1], ring_far[FIELD_HALF + 1];
// From this |dy| on, a blob's own part on its square's rows is 100 or
// less: where its square's rows may be quiet.
static int32_t quiet_rows;
static uint32_t table_strength;  // 0: no tables yet

// (sum - 100) / 10 for 100 < sum < 2^32: from a table up to the sum 2659
// (index 255), where nearly every drawn sum lies, then by the reciprocal of
// 10.
constexpr uint32_t COLOUR_SUMS = 256 * INK_BAND;
#ifdef FIELD_WALK_I486
// The DOS build's stretch loops (field_walk_i486.asm) read it by this name.
extern "C" uint8_t field_colour_table[COLOUR_SUMS];
uint8_t field_colour_table[COLOUR_SUMS];
static uint8_t (&colour_table)[COLOUR_SUMS] = field_colour_table;
#else
static uint8_t colour_table[COLOUR_SUMS];
#endif

static inline uint8_t colour_of(uint32_t sum)
{
    uint32_t above = sum - INK_THRESHOLD;
    if (__builtin_expect(above < COLOUR_SUMS, 1))
        return colour_table[above];
    return static_cast<uint8_t>((uint64_t(above) * 0xCCCCCCCDu) >> 35);
}

// The largest r with r * r <= n.
static uint32_t square_root(uint32_t n)
{
    uint32_t r = 0;
    for (uint32_t bit = 1u << 15; bit != 0; bit >>= 1)
        if ((r + bit) * (r + bit) <= n)
            r += bit;
    return r;
}

static uint32_t part(uint32_t strength, int32_t dx, int32_t dy)
{
    uint32_t q = uint32_t(dx * dx + dy * dy) >> 2;
    return q != 0 ? strength / q : 0;
}

__attribute__((noinline)) static void build_tables(uint32_t strength)
{
    for (int32_t dy = 0; dy <= NEAR_ROWS; dy++)
        for (int32_t dx = 0; dx < NEAR_COLUMNS; dx++) {
            uint32_t q = uint32_t(dx * dx + dy * dy) >> 2;
            // Offsets of the inner table are never read here.
            near_part[dy][dx] = static_cast<uint8_t>(q >= NEAR_QUARTER ? strength / q : 0);
        }
    for (int32_t dy = 0; dy < INNER_ROWS; dy++)
        for (int32_t dx = -INNER_COLUMNS; dx < INNER_COLUMNS; dx++)
            inner_part[dy][dx + INNER_COLUMNS] = static_cast<uint16_t>(part(strength, dx, dy));
    for (int32_t dy = INNER_ROWS; dy <= FIELD_HALF; dy++)
        for (int32_t dx = -INNER_COLUMNS; dx < INNER_COLUMNS; dx++)
            square_part[dy - INNER_ROWS][dx + INNER_COLUMNS] = static_cast<uint8_t>(part(strength, dx, dy));
    for (uint32_t above = 0; above < COLOUR_SUMS; above++)
        colour_table[above] = static_cast<uint8_t>(above / INK_BAND);
    // A part is v or more where the quarter is strength / v or less, so
    // where d2 <= 4 * (strength / v) + 3.
    for (int32_t dy = FAR_FIRST; dy < FAR_FIRST + FAR_ROWS; dy++)
        for (uint32_t v = 1; v <= FAR_MOST; v++) {
            uint32_t limit = 4 * (strength / v) + 3, dy2 = uint32_t(dy * dy);
            far_reach[dy - FAR_FIRST][v - 1] =
                static_cast<int16_t>(dy2 <= limit ? int32_t(square_root(limit - dy2)) : -1);
        }
    for (int32_t dy = 0; dy <= FIELD_HALF; dy++) {
        int32_t dx = 0;
        while (dx < FIELD_HALF && ((dx * dx + dy * dy) >> 2 == 0 || part(strength, dx, dy) > RING_MOST))
            dx++;
        ring_near[dy] = static_cast<int8_t>(dx);
        while (dx < FIELD_HALF && part(strength, dx, dy) >= RING_LEAST)
            dx++;
        ring_far[dy] = static_cast<int8_t>(dx - 1);
    }
    quiet_rows = INNER_ROWS;
    while (quiet_rows <= FIELD_HALF && near_part[quiet_rows][0] > INK_THRESHOLD)
        quiet_rows++;
    table_strength = strength;
}

// Where a blob's part comes from over a stretch: the inner table (words,
// read at the column), the near table right of its centre (at |dx|, which
// grows with the column) or left of it (at |dx|, which shrinks); its square
// rows past the inner ones (the square table, forwards across the centre),
// its far row, or a row of zeros. All but the inner and the left kinds are
// read forwards, as a right one.
enum TermKind { TERM_INNER, TERM_RIGHT, TERM_LEFT, TERM_SQUARE, TERM_FAR, TERM_NOTHING };

// What a blob that adds nothing reads: a stretch is at most a row long.
static const uint8_t nothing[FRAME_WIDTH] = {};

// A stretch of a row: its columns from the end of the one before (or the
// row's first) up to until - 1, over which every blob keeps its kind. The
// loops read the inner terms, then those read forwards and backwards, at
// the column through addresses biased to column 0 (a left one is read
// backwards: at minus the column). `loop` says which loop: inners * 4 +
// lefts, plus SMALL_PAIR where the second and third terms add up to a
// byte.
struct Stretch {
    int32_t until;
    int loop;
    // The terms' addresses, biased to column 0, in the loop's order: the
    // inner ones (words), then the near ones (bytes) read forwards, then
    // those read backwards. Kept as numbers so that they move from row to
    // row by plain sums, and so that no pointer outside a table is made.
    uintptr_t term[BALL_COUNT];
    // A blob's ring on the row, where no sum needs a test: one or two runs
    // of columns, ring_at[0] .. ring_at[1] - 1 and ring_at[2] ..
    // ring_at[3] - 1, not necessarily within the stretch; the first start
    // that is NO_RING ends the list.
    const int32_t *ring_at;
    // From one row to the next, while no blob changes kind: how far each
    // term moves, in bytes.
    int32_t step[BALL_COUNT];
};
constexpr int32_t NO_RING = 1 << 30;
constexpr int SMALL_PAIR = 16;
// From |dy| 33 on a square's part is at most 34000 / (33^2 / 4) = 125, and
// every other byte term (near, far, nothing: |dx| or |dy| past a square's
// reach) at most 37: two of them add up to a byte.
constexpr int32_t SMALL_ROWS = 33;
static_assert(TABLE_STRENGTH_MAX / (SMALL_ROWS * SMALL_ROWS / 4) <= 127 &&
                  TABLE_STRENGTH_MAX / (FIELD_HALF * FIELD_HALF / 4) <= 127,
              "two small byte terms add up to a byte");
static const int32_t no_ring[1] = {NO_RING};

// A square's walk along the row being drawn: the column it stands at, the
// square's end, and the stretch it is in (or one before it).
struct Walk {
    int32_t column, end;
    const Stretch *stretch;
};

#ifdef FIELD_WALK_I486
// walk_squares in 486 code (field_walk_i486.asm): the same pixels in fewer
// instructions, and the rings drawn without a test. It reads the stretches
// and walks as laid out here; its arguments in registers.
extern "C" void field_walk_squares(Walk *walk, int32_t count, uint8_t *line) __attribute__((regparm(3)));
static_assert(__builtin_offsetof(Stretch, until) == 0 && __builtin_offsetof(Stretch, loop) == 4 &&
                  __builtin_offsetof(Stretch, term) == 8 && __builtin_offsetof(Stretch, ring_at) == 20 &&
                  sizeof(Stretch) == 36,
              "a stretch as field_walk_i486.asm reads it");
static_assert(__builtin_offsetof(Walk, column) == 0 && __builtin_offsetof(Walk, end) == 4 &&
                  __builtin_offsetof(Walk, stretch) == 8 && sizeof(Walk) == 12,
              "a walk as field_walk_i486.asm reads it");
static_assert(INK_THRESHOLD == 100 && SKIP_THRESHOLD == 82 && SKIP_COLUMNS == 5 && COLOUR_SUMS == 2560,
              "the thresholds the 486 loops are written for");
#endif

// Stretch t from column k on, up to column `length`, with INNERS of the
// blobs inner, LEFTS near and left of their centres and the rest read
// forwards. Above 100 a pixel is drawn and the next column taken, below 82
// the walk jumps to the sixth column after it, else it steps on. Gives the
// column the walk goes on from.
template <int INNERS, int LEFTS> static int32_t walk_stretch(const Stretch &t, uint8_t *at, int32_t k, int32_t length)
{
    constexpr int FORWARDS = BALL_COUNT - INNERS - LEFTS;
    while (k < length) {
        uint32_t sum = 0;
        for (int slot = 0; slot < BALL_COUNT; slot++)
            if (slot < INNERS)
                sum += *reinterpret_cast<const uint16_t *>(t.term[slot] + 2 * uintptr_t(k));
            else if (slot < INNERS + FORWARDS)
                sum += *reinterpret_cast<const uint8_t *>(t.term[slot] + uintptr_t(k));
            else
                sum += *reinterpret_cast<const uint8_t *>(t.term[slot] - uintptr_t(k));
        if (sum > INK_THRESHOLD) {
            at[k] = colour_of(sum);
            k++;
        } else if (sum < SKIP_THRESHOLD) {
            k += SKIP_COLUMNS + 1;
        } else {
            k++;
        }
    }
    return k;
}

// Where a blob stands in the row being drawn.
struct RowBlob {
    int32_t x;
    int32_t dy;       // |row - y|
    int32_t ring[5];  // its ring's columns, as Stretch::ring_at has them
};

// Blob b's kind at `column`, its term's address there in *at, and the
// column where that kind ends. `from` is where the row's far rows begin.
static TermKind stretch_term(const RowBlob &b, int i, int32_t column, int32_t from, const void **at, int32_t *ends)
{
    const int32_t no_end = 1 << 30;
    int32_t dx = column - b.x;
    if (b.dy <= FIELD_HALF && dx >= -INNER_COLUMNS && dx < INNER_COLUMNS) {
        *ends = b.x + INNER_COLUMNS;
        if (b.dy < INNER_ROWS) {
            *at = &inner_part[b.dy][dx + INNER_COLUMNS];
            return TERM_INNER;
        }
        *at = &square_part[b.dy - INNER_ROWS][dx + INNER_COLUMNS];
        return TERM_SQUARE;
    }
    if (b.dy > NEAR_ROWS) {
        *at = &far_row[i][column - from];
        *ends = no_end;
        return TERM_FAR;
    }
    if (dx >= 0 && dx < NEAR_COLUMNS) {
        *at = &near_part[b.dy][dx];
        *ends = b.x + NEAR_COLUMNS;
        return TERM_RIGHT;
    }
    if (dx < 0 && dx > -NEAR_COLUMNS) {
        *at = &near_part[b.dy][-dx];
        *ends = b.dy <= FIELD_HALF ? b.x - INNER_COLUMNS : b.x;
        return TERM_LEFT;
    }
    *at = nothing;
    *ends = dx < 0 ? b.x - NEAR_COLUMNS + 1 : no_end;
    return TERM_NOTHING;
}

// The row's stretches from column `from` to `end`: where any blob changes
// kind a stretch ends. `next` is each blob's step in |dy| to the next row
// (1 or -1). Gives their number.
static int set_stretches(Stretch *st, int32_t from, int32_t end, const RowBlob *blob, const int32_t *next)
{
    int n = 0;
    for (int32_t column = from; column < end; n++) {
        Stretch &t = st[n];
        int32_t until = end;
        // Each blob's term, and its place among the loop's: the inner ones,
        // those read forwards with a square's term that may be large first,
        // the left ones.
        uintptr_t term[BALL_COUNT];
        int32_t step[BALL_COUNT];
        int order[BALL_COUNT];
        int inners = 0, lefts = 0, large = 0;
        int ring = -1, square = -1;  // the inner blob; the first blob whose square this is
        for (int i = 0; i < BALL_COUNT; i++) {
            const void *at;
            int32_t ends;
            TermKind kind = stretch_term(blob[i], i, column, from, &at, &ends);
            until = ends < until ? ends : until;
            order[i] = 2;
            step[i] = next[i] * NEAR_COLUMNS;
            switch (kind) {
            case TERM_INNER:
                ring = i;
                order[i] = 0;
                inners++;
                step[i] = next[i] * int32_t(sizeof inner_part[0]);
                break;
            case TERM_SQUARE:
                square = square < 0 ? i : square;
                step[i] = next[i] * int32_t(sizeof square_part[0]);
                if (blob[i].dy < SMALL_ROWS)
                    order[i] = 1, large++;
                break;
            case TERM_RIGHT:
                break;
            case TERM_FAR:  // the same row of its own
            case TERM_NOTHING:
                step[i] = 0;
                break;
            case TERM_LEFT:
                order[i] = 3;
                lefts++;
                break;
            }
            // Biased to column 0: the inner ones are words, the left ones
            // read backwards.
            uintptr_t bias = uintptr_t(column) * (kind == TERM_INNER ? 2 : 1);
            term[i] =
                kind == TERM_LEFT ? reinterpret_cast<uintptr_t>(at) + bias : reinterpret_cast<uintptr_t>(at) - bias;
        }
        // Slots in order: inner, large square, other forwards, left.
        int at_place[4] = {0, inners, inners + large, BALL_COUNT - lefts};
        for (int i = 0; i < BALL_COUNT; i++) {
            int slot = at_place[order[i]]++;
            t.term[slot] = term[i], t.step[slot] = step[i];
        }
        t.until = until;
        // The loop's second and third terms are both bytes of at most 125
        // when there is no second inner term and a large square term, if
        // any, comes first: their sum is a byte, and the loops add it as
        // one.
        bool small_pair = inners == 0 ? large <= 1 : inners == 1 && large == 0;
        t.loop = (small_pair ? SMALL_PAIR : 0) + inners * 4 + lefts;
        // A ring needs every other part to be a byte: no second inner blob.
        ring = inners == 0 ? square : inners == 1 ? ring : -1;
        t.ring_at = ring >= 0 ? blob[ring].ring : no_ring;
        column = until;
    }
    return n;
}

// The stretches on the row after the one they were made for, while no
// blob changes kind: every term a table row on.
static void step_stretches(Stretch *st, int count)
{
    for (int n = 0; n < count; n++)
        for (int k = 0; k < BALL_COUNT; k++)
            st[n].term[k] += uintptr_t(int32_t(st[n].step[k]));
}

// Blob i's parts along the row, columns from .. end - 1, into its far row:
// |dy| past the near table.
static void set_far_row(int i, const RowBlob &b, int32_t from, int32_t end)
{
    uint8_t *const row = far_row[i];
    memset(row, 0, static_cast<unsigned>(end - from));
    if (b.dy >= FAR_FIRST + FAR_ROWS)
        return;
    const int16_t *const reach = far_reach[b.dy - FAR_FIRST];
    // Each value's columns lie inside the one's before it.
    for (uint32_t v = 1; v <= FAR_MOST && reach[v - 1] >= 0; v++) {
        int32_t first = b.x - reach[v - 1], last = b.x + reach[v - 1] + 1;
        first = first > from ? first : from;
        last = last < end ? last : end;
        if (first >= last)
            break;
        memset(row + (first - from), int(v), static_cast<unsigned>(last - first));
    }
}

#ifndef FIELD_WALK_I486
// Stretch st from `column` on, up to `limit` (not past its end): gives the
// column the walk goes on from.
static int32_t walk_in_stretch(const Stretch &st, uint8_t *line, int32_t column, int32_t limit)
{
    int32_t length = limit < st.until ? limit : st.until;
    switch (st.loop % SMALL_PAIR) {
    case 0:
        return walk_stretch<0, 0>(st, line, column, length);
    case 1:
        return walk_stretch<0, 1>(st, line, column, length);
    case 2:
        return walk_stretch<0, 2>(st, line, column, length);
    case 3:
        return walk_stretch<0, 3>(st, line, column, length);
    case 4:
        return walk_stretch<1, 0>(st, line, column, length);
    case 5:
        return walk_stretch<1, 1>(st, line, column, length);
    case 6:
        return walk_stretch<1, 2>(st, line, column, length);
    case 8:  // two centres within a square's width and 23 rows
        return walk_stretch<2, 0>(st, line, column, length);
    case 9:
        return walk_stretch<2, 1>(st, line, column, length);
    default:
        return walk_stretch<3, 0>(st, line, column, length);
    }
}

// A walk from `column` up to `limit`, through the row's stretches from *at
// on (the one that holds the column, or one before it): gives the column
// where it stopped, and leaves the stretch it stopped in in *at.
static int32_t walk_row(const Stretch **at, uint8_t *line, int32_t column, int32_t limit)
{
    const Stretch *st = *at;
    while (column < limit) {
        while (st->until <= column)
            st++;
        column = walk_in_stretch(*st, line, column, limit);
    }
    *at = st;
    return column;
}

// The squares' walks of a row, walk[0] .. walk[count - 1] in the order of
// their columns, from where they stand to their ends. A walk's path depends
// only on where it stands, so two walks that reach the same column go on as
// one, to the later end: the walk furthest behind, the first, goes on up to
// where the next one stands, and every column any walk visits is evaluated
// once.
static void walk_squares(Walk *walk, int count, uint8_t *line)
{
    while (count > 0) {
        int32_t limit = walk[0].end;
        if (count > 1) {
            if (walk[1].column == walk[0].column) {  // the first two meet: the first goes on
                walk[0].end = walk[1].end > walk[0].end ? walk[1].end : walk[0].end;
                for (int i = 1; i + 1 < count; i++)
                    walk[i] = walk[i + 1];
                count--;
                continue;
            }
            limit = walk[1].column < limit ? walk[1].column : limit;
        }
        // Up to the next walk, or its end, through as many stretches; then
        // dropped past its end, else put back in order.
        walk[0].column = walk_row(&walk[0].stretch, line, walk[0].column, limit);
        if (walk[0].column >= walk[0].end) {
            for (int i = 0; i + 1 < count; i++)
                walk[i] = walk[i + 1];
            count--;
            continue;
        }
        for (int i = 0; i + 1 < count && walk[i].column > walk[i + 1].column; i++) {
            Walk w = walk[i];
            walk[i] = walk[i + 1];
            walk[i + 1] = w;
        }
    }
}
#else
static inline void walk_squares(Walk *walk, int count, uint8_t *line)
{
    field_walk_squares(walk, count, line);
}
#endif

// Where a blob comes nearest a square's columns: the column, and its |dx|.
struct Nearest {
    int32_t column, dx;
};

// True when no sum on square j's row is above 100, from each blob's largest
// part there (at the column nearest its centre, near[i]): whatever path the
// walk takes, it draws nothing, and no other walk's path depends on it.
// Only asked on the rows where the square's own blob adds 100 or less
// (|dy| >= quiet_rows). `from` is where the far rows begin.
static bool quiet(const RowBlob *blob, int j, const Nearest *near, int32_t from)
{
    uint32_t most = near_part[blob[j].dy][0];
    for (int i = 0; i < BALL_COUNT; i++) {
        if (i == j)
            continue;
        const RowBlob &b = blob[i];
        int32_t dx = near[i].dx;
        if (b.dy > NEAR_ROWS)
            most += far_row[i][near[i].column - from];
        else if (dx < NEAR_COLUMNS) {
            if (uint32_t(dx * dx + b.dy * b.dy) < 4 * NEAR_QUARTER)
                return false;  // an inner offset: a large part
            most += near_part[b.dy][dx];
        }
    }
    return most <= INK_THRESHOLD;
}

// The first row after `row` where a square begins or ends, or a blob's row
// passes its centre or from one class of rows to another (the kinds of
// render_field_table: inner, square with large or small parts, near, far).
static int32_t next_change(int32_t row, const Ball *ball, const int32_t *first_row, const int32_t *end_row)
{
    static const int32_t classes[] = {-NEAR_ROWS, -FIELD_HALF, 1 - SMALL_ROWS, 1 - INNER_ROWS, 0,
                                      INNER_ROWS, SMALL_ROWS,  FIELD_HALF + 1, NEAR_ROWS + 1};
    int32_t change = FRAME_HEIGHT;
    for (int i = 0; i < BALL_COUNT; i++) {
        for (int32_t offset : classes) {
            int32_t at = int32_t(ball[i].y) + offset;
            change = at > row && at < change ? at : change;
        }
        change = first_row[i] > row && first_row[i] < change ? first_row[i] : change;
        change = end_row[i] > row && end_row[i] < change ? end_row[i] : change;
    }
    return change;
}

bool field_table_fits(void)
{
    uint32_t s = balls[0].strength;
    return s != 0 && s <= TABLE_STRENGTH_MAX && balls[1].strength == s && balls[2].strength == s;
}

void render_field_table(void)
{
    if (!field_table_fits()) {
        render_field_reference();
        return;
    }
    if (balls[0].strength != table_strength)
        build_tables(balls[0].strength);

    const Ball ball[BALL_COUNT] = {balls[0], balls[1], balls[2]};
    // The rows and columns square j scans: first .. end - 1 of each; none
    // where the square would begin above row 0 or left of column 0.
    int32_t first_row[BALL_COUNT], end_row[BALL_COUNT], first_column[BALL_COUNT], end_column[BALL_COUNT];
    int32_t top = FRAME_HEIGHT, bottom = 0;
    for (int j = 0; j < BALL_COUNT; j++) {
        first_column[j] = int32_t(ball[j].x) - FIELD_HALF;
        end_column[j] = int32_t(ball[j].x) + FIELD_HALF;
        first_row[j] = int32_t(ball[j].y) - FIELD_HALF;
        end_row[j] = int32_t(ball[j].y) + FIELD_HALF;
        if (ball[j].x < FIELD_HALF || ball[j].y < FIELD_HALF)
            end_row[j] = first_row[j];
        if (first_row[j] < end_row[j]) {
            top = first_row[j] < top ? first_row[j] : top;
            bottom = end_row[j] > bottom ? end_row[j] : bottom;
        }
    }

    // Where each blob comes nearest each square's columns.
    Nearest nearest[BALL_COUNT][BALL_COUNT];
    for (int j = 0; j < BALL_COUNT; j++)
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t x = int32_t(ball[i].x), first = first_column[j], last = end_column[j] - 1;
            int32_t column = x < first ? first : x > last ? last : x;
            nearest[j][i] = {column, column > x ? column - x : x - column};
        }

    // The squares by their first columns.
    int by_column[BALL_COUNT] = {0, 1, 2};
    for (int i = 1; i < BALL_COUNT; i++)
        for (int k = i; k > 0 && first_column[by_column[k]] < first_column[by_column[k - 1]]; k--) {
            int j = by_column[k];
            by_column[k] = by_column[k - 1];
            by_column[k - 1] = j;
        }

    // The row's stretches, kept from one row to the next while every blob
    // keeps its kinds -- its |dy| on the same side of the row (so that its
    // pointers all move one table row the same way) and in the same class
    // of rows (inner, square with large or small parts, near, far) -- and the
    // same squares are walked: made anew on the rows next_change gives.
    Stretch stretch[4 * BALL_COUNT + 1];  // at most five kinds a blob along a row, so four ends each
    int stretches = 0;
    const Stretch *first_stretch[BALL_COUNT];  // where each square's walk begins in them
    RowBlob blob[BALL_COUNT];                  // the stretches point at their rings
    for (int i = 0; i < BALL_COUNT; i++)
        blob[i].x = int32_t(ball[i].x);
    uint32_t crossed = 0;       // the squares this row crosses
    int32_t from = 0, end = 0;  // and the columns their walks span
    for (int32_t row = top, change = top; row < bottom; row++) {
        uint8_t *const line = frame + row * FRAME_WIDTH;
        bool changed = row == change;
        if (changed) {
            crossed = 0, from = FRAME_WIDTH, end = 0;
            for (int j = 0; j < BALL_COUNT; j++)
                if (row >= first_row[j] && row < end_row[j]) {
                    from = first_column[j] < from ? first_column[j] : from;
                    end = end_column[j] > end ? end_column[j] : end;
                    crossed |= 1u << j;
                }
            change = next_change(row, ball, first_row, end_row);
            if (crossed == 0) {  // between squares: on to the next
                row = change - 1;
                continue;
            }
        }
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t dy = row - int32_t(ball[i].y);
            dy = dy < 0 ? -dy : dy;
            RowBlob &b = blob[i];
            b.dy = dy;
            b.ring[0] = NO_RING;
            if (dy <= FIELD_HALF && ring_near[dy] <= ring_far[dy]) {
                int32_t near = ring_near[dy], far = ring_far[dy];
                // |dx| from near to far on either side: in one piece
                // where near is 0.
                b.ring[0] = b.x - far;
                b.ring[1] = b.x - near + 1;
                b.ring[2] = b.x + near;
                b.ring[3] = b.x + far + 1;
                b.ring[4] = NO_RING;
                if (near == 0)
                    b.ring[1] = b.ring[3], b.ring[2] = NO_RING;
            }
            if (dy > NEAR_ROWS)
                set_far_row(i, b, from, end);
        }
        // Between the rows where something changes, every blob keeps its
        // kinds along the row and the stretches move a table row.
        if (changed) {
            int32_t next[BALL_COUNT];
            for (int i = 0; i < BALL_COUNT; i++)
                next[i] = row < int32_t(ball[i].y) ? -1 : 1;
            stretches = set_stretches(stretch, from, end, blob, next);
            for (int j = 0; j < BALL_COUNT; j++) {
                first_stretch[j] = stretch;
                while (first_stretch[j] < stretch + stretches - 1 && first_stretch[j]->until <= first_column[j])
                    first_stretch[j]++;
            }
        } else {
            step_stretches(stretch, stretches);
        }

        // The squares' walks of this row, from their first columns to
        // their ends, in the order of those; none where no sum can top 100.
        Walk walk[BALL_COUNT];
        int count = 0;
        for (int j : by_column)
            if ((crossed & 1u << j) && (blob[j].dy < quiet_rows || !quiet(blob, j, nearest[j], from)))
                walk[count++] = {first_column[j], end_column[j], first_stretch[j]};
        walk_squares(walk, count, line);
    }
}
