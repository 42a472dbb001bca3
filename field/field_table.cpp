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
//
// Past the near table (other blobs more than 323 columns or 67 rows from a
// square: a few hundred parts a frame in the demo's motion) a part is the
// division; past the blob's reach (a quarter above its strength) it is 0.
//
// A walk along a row is cut into stretches at the columns where some blob
// passes from one of these to another; inside a stretch each blob is
// inner, right or left of its centre, far, or nothing (read from a row of
// zeros, as if right), and the stretch is walked by a loop made for that
// mix. The walks of the squares that share a row go on together, so that
// no column is visited twice and none needs marking. The division by 10
// for the colour comes from a table.
//
// The tables are made for the strength the balls have, the first time it is
// seen (59,000 divisions, once). Balls of unequal strengths, of strength 0
// or of more than 34000 are drawn by field.cpp: the check is made every call.

#include "field/field_table.h"

#include "field/field.h"
#include "frame/frame.h"

constexpr int32_t NEAR_COLUMNS = 384;  // near: |dx| = 0 .. 383
constexpr int32_t NEAR_ROWS = 127;     // near: |dy| = 0 .. 127
constexpr int32_t INNER_ROWS = 24;     // inner: |dy| = 0 .. 23,
constexpr int32_t INNER_COLUMNS = 60;  // dx = -60 .. 59, a square's width
// A quarter of 134 is the nearest a near byte may be: 34000 / 134 = 253;
// every offset with d2 < 4 * 134 lies in the inner table.
constexpr uint32_t NEAR_QUARTER = 134;
static_assert(TABLE_STRENGTH_MAX / NEAR_QUARTER < 256, "near parts fit a byte");
static_assert((INNER_ROWS - 1) * (INNER_ROWS - 1) < 4 * NEAR_QUARTER && INNER_ROWS * INNER_ROWS >= 4 * NEAR_QUARTER,
              "the inner rows hold every offset nearer than a quarter of 134, and no more rows");
static_assert(INNER_COLUMNS == int32_t(FIELD_HALF), "a blob's own square has no column where it changes tables");
static_assert(NEAR_ROWS >= int32_t(FIELD_HALF) && NEAR_COLUMNS >= int32_t(FIELD_HALF), "a blob's own square is near");

static uint8_t near_part[NEAR_ROWS + 1][NEAR_COLUMNS];
static uint16_t inner_part[INNER_ROWS][2 * INNER_COLUMNS];
// The rest of a square's rows, |dy| = 24 .. 60, a square wide, as bytes:
// the near table again, but read forwards across the centre.
static uint8_t square_part[FIELD_HALF + 1 - INNER_ROWS][2 * INNER_COLUMNS];
// reach[|dy|]: the largest |dx| at which a blob still adds something on
// that row (((dx^2 + dy^2) >> 2) <= strength), -1 where it adds nothing.
static int16_t reach[FRAME_HEIGHT];
// ring_near[|dy|] .. ring_far[|dy|]: the |dx| at which a blob's own part
// alone is drawn (101 or more) and, with two more parts of a byte each,
// stays within the colour table (2,153 or less): no pixel there needs a
// test. None on a row where ring_near > ring_far.
constexpr uint32_t RING_LEAST = INK_THRESHOLD + 1, RING_MOST = INK_THRESHOLD + 256 * INK_BAND - 1 - 2 * (TABLE_STRENGTH_MAX / NEAR_QUARTER);
static int8_t ring_near[FIELD_HALF + 1], ring_far[FIELD_HALF + 1];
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
    uint32_t limit = 4 * strength + 3;  // d2 beyond it: a quarter above the strength
    for (int32_t dy = 0; dy < FRAME_HEIGHT; dy++) {
        uint32_t dy2 = uint32_t(dy * dy);
        reach[dy] = static_cast<int16_t>(dy2 <= limit ? int32_t(square_root(limit - dy2)) : -1);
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
    table_strength = strength;
}

static uint32_t drawn_strength;  // of the frame being drawn

// A far blob's part: far from the blob, so the quarter is never 0.
static inline uint32_t far_term(int32_t dx, uint32_t dy2)
{
    return drawn_strength / ((uint32_t(dx * dx) + dy2) >> 2);
}

// A walk at a pixel with this sum: above 100 drawn and the next column
// taken, below 82 a jump to the sixth column after it, else a step on.
// Gives the columns to go on by.
static inline int32_t visit(uint32_t sum, uint8_t *pixel)
{
    if (sum > INK_THRESHOLD) {
        *pixel = colour_of(sum);
        return 1;
    }
    if (sum < SKIP_THRESHOLD)
        return SKIP_COLUMNS + 1;
    return 1;
}

// Where a blob's part comes from over a stretch: the inner table (words,
// read at the column), the near table right of the centre (at |dx|, which
// grows with the column) or left of it (at |dx|, which shrinks), or the
// division. A blob's own square rows past the inner ones, and the columns
// where it adds nothing, are read like a right one: the square table
// forwards, a row of zeros.
enum TermKind { TERM_INNER, TERM_RIGHT, TERM_LEFT, TERM_FAR, TERM_SQUARE, TERM_NOTHING };

// What a blob that adds nothing reads: a stretch is at most a row long.
static const uint8_t nothing[FRAME_WIDTH] = {};

// A stretch of a row: columns from .. until - 1, over which every blob
// keeps its kind. The loops read the inner terms, then those right and
// left of their centres, through pointers at column `from` (a left one is
// read backwards). `loop` says which loop: inners * 4 + lefts, or ANY_FAR.
struct Stretch {
    int32_t from, until;
    int loop;
    const uint16_t *inner[BALL_COUNT];
    const uint8_t *near[BALL_COUNT];  // the right ones from near[0], the left ones from near[2]
    // A blob's ring, where no sum needs a test: columns from + fast[0] ..
    // from + fast[1] - 1 and from + fast[2] .. from + fast[3] - 1, in order,
    // though not within the stretch; fast[0] is NO_RING where there is none.
    int32_t fast[4];
    // For ANY_FAR, every blob's kind and pointer in blob order.
    TermKind kind[BALL_COUNT];
    const void *at[BALL_COUNT];
    // From one row to the next, while no blob changes kind: how far each
    // pointer moves, and whose ring it is (-1: none).
    int32_t inner_step[BALL_COUNT], near_step[BALL_COUNT];
    int ring;
};
constexpr int ANY_FAR = 16;
constexpr int32_t NO_RING = 1 << 30;

#ifdef FIELD_WALK_I486
// walk_stretch<INNERS, LEFTS> in 486 code (field_walk_i486.asm): the same
// pixels in fewer instructions, and the rings drawn without a test. By loop
// number (inners * 4 + lefts); each takes the inner pointers, the near ones
// and the rings after them as one array, the first three arguments in
// registers.
typedef int32_t WalkLoop(const void *const *, uint8_t *, int32_t, int32_t) __attribute__((regparm(3)));
extern "C" WalkLoop *const field_walk_loops[16];
static_assert(__builtin_offsetof(Stretch, near) == __builtin_offsetof(Stretch, inner) + BALL_COUNT * sizeof(void *),
              "the near pointers follow the inner ones");
static_assert(__builtin_offsetof(Stretch, fast) == __builtin_offsetof(Stretch, inner) + 2 * BALL_COUNT * sizeof(void *),
              "the rings follow the near pointers");
static_assert(INK_THRESHOLD == 100 && SKIP_THRESHOLD == 82 && SKIP_COLUMNS == 5 && COLOUR_SUMS == 2560,
              "the thresholds the 486 loops are written for");
#endif

// Stretch t from column k on, to its column `length`, with INNERS of the
// blobs inner, LEFTS near and left of their centres and the rest read
// forwards. Gives the column the walk goes on from.
template <int INNERS, int LEFTS> static int32_t walk_stretch(const Stretch &t, uint8_t *at, int32_t k, int32_t length)
{
    constexpr int RIGHTS = BALL_COUNT - INNERS - LEFTS;
    const uint16_t *const inner0 = t.inner[0], *const inner1 = t.inner[1], *const inner2 = t.inner[2];
    const uint8_t *const near0 = t.near[0], *const near1 = t.near[1], *const near2 = t.near[2];
    // Right terms from near[0] on, left ones (read backwards) from near[2] back.
    while (k < length) {
        uint32_t sum = 0;
        if (INNERS >= 1)
            sum += inner0[k];
        if (INNERS >= 2)
            sum += inner1[k];
        if (INNERS >= 3)
            sum += inner2[k];
        if (RIGHTS >= 1)
            sum += near0[k];
        if (RIGHTS >= 2)
            sum += near1[k];
        if (RIGHTS >= 3)
            sum += near2[k];
        if (LEFTS >= 1)
            sum += *(near2 - k);
        if (LEFTS >= 2)
            sum += *(near1 - k);
        if (LEFTS >= 3)
            sum += *(near0 - k);
        // visit(), written out: g++ makes 5 % more instructions of the
        // call's form here.
        if (sum > INK_THRESHOLD) {
            at[k] = colour_of(sum);
            k++;
        } else if (sum < SKIP_THRESHOLD) {
            k += SKIP_COLUMNS + 1;
        } else {
            k++;
        }
    }
    return t.from + k;
}

// Where a blob stands in the row being drawn.
struct RowBlob {
    int32_t x;
    int32_t dy;  // |row - y|
    uint32_t dy2;
    int32_t reach;    // reach[dy], or -1 past the table's rows
    int32_t ring[4];  // its ring's columns, as Stretch::fast has them; ring[0] NO_RING for none
};

// Blob b's kind at `column`, its pointer there in *at (inner, near, square
// or nothing), and the column where that kind ends.
static TermKind stretch_term(const RowBlob &b, int32_t column, const void **at, int32_t *ends)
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
    if (b.dy <= NEAR_ROWS) {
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
        // Past the near table a part is 0 on these rows: the reach is shorter.
    } else if (dx >= -b.reach && dx <= b.reach) {
        *ends = b.x + b.reach + 1;
        return TERM_FAR;
    }
    *at = nothing;
    *ends = dx < 0 ? (b.dy <= NEAR_ROWS ? b.x - NEAR_COLUMNS + 1 : b.reach < 0 ? no_end : b.x - b.reach) : no_end;
    return TERM_NOTHING;
}

static_assert(NEAR_COLUMNS * NEAR_COLUMNS > 4 * TABLE_STRENGTH_MAX + 3,
              "past the near table's columns a blob adds nothing on its rows");

// The row's stretches from column `from` to `end`: where any blob changes
// kind a stretch ends. Inner terms fill inner[0] on, right ones near[0] on,
// left ones near[2] back: the loops read them there. `next` is each blob's
// step in |dy| to the next row (1 or -1). Gives their number.
static int set_stretches(Stretch *st, int32_t from, int32_t end, const RowBlob *blob, const int32_t *next)
{
    int n = 0;
    for (int32_t column = from; column < end; n++) {
        Stretch &t = st[n];
        int32_t until = end;
        int inners = 0, rights = 0, lefts = 0, fars = 0;
        int ring = -1, square = -1;  // the inner blob; the first blob whose square this is
        for (int i = 0; i < BALL_COUNT; i++) {
            t.inner[i] = nullptr, t.inner_step[i] = 0;
            t.near[i] = nothing, t.near_step[i] = 0;
        }
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t ends;
            TermKind kind = stretch_term(blob[i], column, &t.at[i], &ends);
            t.kind[i] = kind;
            until = ends < until ? ends : until;
            const uint8_t *bytes = static_cast<const uint8_t *>(t.at[i]);
            switch (kind) {
            case TERM_INNER:
                ring = i;
                t.inner_step[inners] = next[i] * 2 * INNER_COLUMNS;
                t.inner[inners++] = static_cast<const uint16_t *>(t.at[i]);
                break;
            case TERM_SQUARE:
                square = square < 0 ? i : square;
                t.near_step[rights] = next[i] * 2 * INNER_COLUMNS;
                t.near[rights++] = bytes;
                break;
            case TERM_RIGHT:
                t.near_step[rights] = next[i] * NEAR_COLUMNS;
                t.near[rights++] = bytes;
                break;
            case TERM_NOTHING:
                t.near[rights++] = bytes;
                break;
            case TERM_LEFT:
                t.near_step[2 - lefts] = next[i] * NEAR_COLUMNS;
                t.near[2 - lefts++] = bytes;
                break;
            case TERM_FAR:
                fars++;
                break;
            }
        }
        t.from = column;
        t.until = until;
        t.loop = fars != 0 ? ANY_FAR : inners * 4 + lefts;
        // A ring needs every other part to be a byte: no second inner blob.
        t.ring = inners == 0 ? square : inners == 1 ? ring : -1;
        column = until;
    }
    return n;
}

// The stretches of the row after theirs, where no blob changes kind.
static void step_stretches(Stretch *st, int count)
{
    for (int n = 0; n < count; n++) {
        Stretch &t = st[n];
        for (int i = 0; i < BALL_COUNT; i++) {
            t.inner[i] += t.inner_step[i];
            t.near[i] += t.near_step[i];
        }
    }
}

// Each stretch's part of its blob's ring on this row.
static void set_rings(Stretch *st, int count, const RowBlob *blob)
{
    for (int n = 0; n < count; n++) {
        Stretch &t = st[n];
        t.fast[0] = NO_RING;
        if (t.ring >= 0) {
            const int32_t *ring = blob[t.ring].ring;
            if (ring[0] < t.until && ring[3] > t.from)
                for (int k = 0; k < 4; k++)
                    t.fast[k] = ring[k] - t.from;
        }
    }
}

// A stretch with a blob far, beyond the near table (a few hundred pixels a
// frame in the demo's motion), term by term.
__attribute__((noinline)) static int32_t walk_any_far(const Stretch &st, uint8_t *line, int32_t k, int32_t length,
                                                      const RowBlob *blob)
{
    while (k < length) {
        uint32_t sum = 0;
        for (int i = 0; i < BALL_COUNT; i++) {
            switch (st.kind[i]) {
            case TERM_INNER:
                sum += static_cast<const uint16_t *>(st.at[i])[k];
                break;
            case TERM_RIGHT:
            case TERM_SQUARE:
                sum += static_cast<const uint8_t *>(st.at[i])[k];
                break;
            case TERM_LEFT:
                sum += *(static_cast<const uint8_t *>(st.at[i]) - k);
                break;
            case TERM_FAR:
                sum += far_term(st.from + k - blob[i].x, blob[i].dy2);
                break;
            case TERM_NOTHING:
                break;
            }
        }
        k += visit(sum, line + st.from + k);
    }
    return st.from + k;
}

// Stretch st from `column` on, up to `limit` (not past its end): gives the
// column the walk goes on from.
static int32_t walk_in_stretch(const Stretch &st, uint8_t *line, int32_t column, int32_t limit, const RowBlob *blob)
{
    int32_t k = column - st.from, length = (limit < st.until ? limit : st.until) - st.from;
    uint8_t *const at = line + st.from;
#ifdef FIELD_WALK_I486
    if (st.loop != ANY_FAR)
        return st.from + field_walk_loops[st.loop](reinterpret_cast<const void *const *>(st.inner), at, k, length);
#endif
    switch (st.loop) {
    case 0:
        return walk_stretch<0, 0>(st, at, k, length);
    case 1:
        return walk_stretch<0, 1>(st, at, k, length);
    case 2:
        return walk_stretch<0, 2>(st, at, k, length);
    case 3:  // never: a square's own blob is not left of its centre in its
             // square; kept, it keeps this switch a jump table (without it
             // g++ makes compares of it, 13,000 instructions a frame more)
        return walk_stretch<0, 3>(st, at, k, length);
    case 4:
        return walk_stretch<1, 0>(st, at, k, length);
    case 5:
        return walk_stretch<1, 1>(st, at, k, length);
    case 6:
        return walk_stretch<1, 2>(st, at, k, length);
    case 8:  // two centres within a square's width and 23 rows
        return walk_stretch<2, 0>(st, at, k, length);
    case 9:
        return walk_stretch<2, 1>(st, at, k, length);
    case 12:
        return walk_stretch<3, 0>(st, at, k, length);
    default:
        return walk_any_far(st, line, k, length, blob);
    }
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
    drawn_strength = balls[0].strength;
    if (drawn_strength != table_strength)
        build_tables(drawn_strength);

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

    // The row's stretches, kept from one row to the next while every blob
    // keeps its kinds: its |dy| on the same side of the row (so its
    // pointers all move one table row the same way) and its class of rows
    // (inner, square, near, or past the near table, where a far blob's
    // reach changes with every row), and the same squares are walked.
    Stretch stretch[4 * BALL_COUNT + 1];  // at most five kinds a blob along a row, so four ends each
    int stretches = 0;
    uint32_t kept = ~0u;  // what they were made for: none yet
    for (int32_t row = top; row < bottom; row++) {
        uint8_t *const line = frame + row * FRAME_WIDTH;
        RowBlob blob[BALL_COUNT];
        int32_t next[BALL_COUNT];
        uint32_t kinds = 0;
        bool far_rows = false;
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t dy = row - int32_t(ball[i].y);
            next[i] = dy < 0 ? -1 : 1;
            dy = dy < 0 ? -dy : dy;
            RowBlob &b = blob[i];
            b.x = int32_t(ball[i].x);
            b.dy = dy;
            b.dy2 = uint32_t(dy * dy);
            b.reach = dy < FRAME_HEIGHT ? reach[dy] : -1;
            b.ring[0] = NO_RING;
            if (dy <= FIELD_HALF && ring_near[dy] <= ring_far[dy]) {
                int32_t near = ring_near[dy], far = ring_far[dy];
                b.ring[0] = b.x - far;
                b.ring[1] = b.x - (near > 0 ? near : 1) + 1;
                b.ring[2] = b.x + near;
                b.ring[3] = b.x + far + 1;
            }
            uint32_t kind = dy < INNER_ROWS ? 0 : dy <= FIELD_HALF ? 1 : dy <= NEAR_ROWS ? 2 : 3;
            far_rows |= kind == 3;
            kinds = kinds * 8 + kind * 2 + (next[i] < 0);
        }
        // The squares' walks of this row, from their first columns to
        // their ends. A walk's path depends only on where it stands, so two
        // walks that reach the same column go on as one, to the later end:
        // the walk furthest behind goes first, up to where the next one
        // stands, and every column any walk visits is evaluated once. The
        // stretches are the row's, from the first walk's start to the last
        // one's end; each walk keeps the one it is in.
        struct Walk {
            int32_t column, end;
            int stretch;
        } walk[BALL_COUNT];
        int count = 0;
        int32_t from = FRAME_WIDTH, end = 0;
        for (int j = 0; j < BALL_COUNT; j++)
            if (row >= first_row[j] && row < end_row[j]) {
                walk[count++] = {first_column[j], end_column[j], 0};
                from = first_column[j] < from ? first_column[j] : from;
                end = end_column[j] > end ? end_column[j] : end;
                kinds |= 1u << (3 * BALL_COUNT + j);
            }
        if (kinds == kept) {
            step_stretches(stretch, stretches);
        } else {
            stretches = set_stretches(stretch, from, end, blob, next);
            kept = far_rows ? ~0u : kinds;  // a far blob: made anew each row
        }
        set_rings(stretch, stretches, blob);
        while (count > 0) {
            int a = 0;
            for (int i = 1; i < count; i++)
                a = walk[i].column < walk[a].column ? i : a;
            Walk &w = walk[a];
            int32_t next_column = w.end;
            for (int i = 0; i < count; i++)
                if (i != a && walk[i].column < next_column)
                    next_column = walk[i].column;
            if (next_column == w.column) {  // two walks meet: one goes on
                for (int i = 0; i < count; i++)
                    if (i != a && walk[i].column == next_column) {
                        w.end = walk[i].end > w.end ? walk[i].end : w.end;
                        walk[i] = walk[--count];
                        break;
                    }
                continue;
            }
            while (stretch[w.stretch].until <= w.column)
                w.stretch++;
            w.column = walk_in_stretch(stretch[w.stretch], line, w.column, next_column, blob);
            if (w.column >= w.end)
                walk[a] = walk[--count];
        }
    }
}
