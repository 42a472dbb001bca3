// field_table.cpp -- the blob field from tables of the fall-off: the same
// walks and the same bytes as field.cpp, without its three divisions a
// pixel. What the DOS build runs as render_field.
//
// A blob's part of a sum, strength / ((dx^2 + dy^2) >> 2), depends on the
// offset alone once the strength is fixed, and the demo's three blobs share
// one strength. Two tables hold it for that strength:
//
//  - near: every offset dx = -240 .. 239, |dy| = 0 .. 110, as bytes: from a
//    quarter of 134 on the part is at most 253. On one row a blob's parts
//    are consecutive bytes, so a pixel reads one at its column through a
//    pointer set once for the stretch.
//  - inner: the rows nearer than that (|dy| <= 23) as words, as wide as a
//    square (dx = -60 .. 59), so that the walks of a blob's own square
//    change tables at no column.
//
// Past the near table (other blobs more than 180 columns or 50 rows from a
// square, a quarter of a term a pixel in the demo's motion) a part is still
// the division; past the blob's reach (a quarter above its strength) it is
// 0 and not computed.
//
// A walk along a row is cut into stretches at the columns where some blob
// passes from one of these kinds to another; inside a stretch each blob is
// inner, near, far or nothing (read from a row of zeros, as if near), and
// the stretch is walked by a loop made for that mix. The division by 10 for
// the colour is a multiplication by its reciprocal.
//
// The tables are made for the strength the balls have, the first time it is
// seen (57,000 divisions, once). Balls of unequal strengths, of strength 0
// or of more than 34000 are drawn by field.cpp: the check is made every call.

#include "field/field_table.h"

#include "field/field.h"
#include "frame/frame.h"

constexpr int32_t NEAR_COLUMNS = 240;  // near: dx = -240 .. 239
constexpr int32_t NEAR_ROWS = 110;     // near: |dy| = 0 .. 110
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
constexpr int32_t SQUARE = 2 * FIELD_HALF;

static uint8_t near_part[NEAR_ROWS + 1][2 * NEAR_COLUMNS];
static uint16_t inner_part[INNER_ROWS][2 * INNER_COLUMNS];
// reach[|dy|]: the largest |dx| at which a blob still adds something on
// that row (((dx^2 + dy^2) >> 2) <= strength), -1 where it adds nothing.
static int16_t reach[FRAME_HEIGHT];
// What a blob that adds nothing reads: a stretch is at most a square wide.
static const uint8_t nothing[SQUARE] = {};
static uint32_t table_strength;  // 0: no tables yet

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
        for (int32_t dx = -NEAR_COLUMNS; dx < NEAR_COLUMNS; dx++) {
            uint32_t q = uint32_t(dx * dx + dy * dy) >> 2;
            // Offsets of the inner table are never read here.
            near_part[dy][dx + NEAR_COLUMNS] = static_cast<uint8_t>(q >= NEAR_QUARTER ? strength / q : 0);
        }
    for (int32_t dy = 0; dy < INNER_ROWS; dy++)
        for (int32_t dx = -INNER_COLUMNS; dx < INNER_COLUMNS; dx++)
            inner_part[dy][dx + INNER_COLUMNS] = static_cast<uint16_t>(part(strength, dx, dy));
    uint32_t limit = 4 * strength + 3;  // d2 beyond it: a quarter above the strength
    for (int32_t dy = 0; dy < FRAME_HEIGHT; dy++) {
        uint32_t dy2 = uint32_t(dy * dy);
        reach[dy] = static_cast<int16_t>(dy2 <= limit ? int32_t(square_root(limit - dy2)) : -1);
    }
    table_strength = strength;
}

// The terms of the stretch being walked, as the walk reads them: kept
// outside any function, like field.cpp's, so that they are operands of the
// instructions that use them rather than values to hold in registers the
// 486 does not have. The pointers are at the stretch's first column; a far
// blob gives dx there and dy^2.
struct TableTerms {
    const uint16_t *inner, *inner1;
    const uint8_t *near0, *near1, *near2;
    int32_t far_dx0, far_dx1;
    uint32_t far_dy0, far_dy1;
};
TableTerms table_terms;
static uint32_t strength;  // of the frame being drawn

static inline uint32_t far_term(int32_t dx, uint32_t dy2)
{
    return strength / ((uint32_t(dx * dx) + dy2) >> 2);
}

// (sum - 100) / 10 for 100 < sum < 2^32, by the reciprocal of 10.
static inline uint8_t colour_of(uint32_t sum)
{
    return static_cast<uint8_t>((uint64_t(sum - INK_THRESHOLD) * 0xCCCCCCCDu) >> 35);
}

// One stretch of a walk: columns `from` .. `from + length - 1`, with
// INNERS of the blobs inner, FARS far and the rest near. Each sum above 100
// drawn and the next column taken, one below 82 a jump to the sixth column
// after it, any other a step on. Gives the column the walk goes on from.
template <int INNERS, int FARS>
static int32_t walk_stretch(uint8_t *line, int32_t from, int32_t length)
{
    constexpr int NEARS = BALL_COUNT - INNERS - FARS;
    uint8_t *const at = line + from;
    const TableTerms &t = table_terms;
    const uint8_t *const near0 = t.near0, *const near1 = t.near1, *const near2 = t.near2;
    const uint16_t *const inner = t.inner, *const inner1 = t.inner1;
    int32_t k = 0;
    while (k < length) {
        uint32_t sum = 0;
        if (NEARS >= 1)
            sum += near0[k];
        if (NEARS >= 2)
            sum += near1[k];
        if (NEARS >= 3)
            sum += near2[k];
        if (INNERS >= 1)
            sum += inner[k];
        if (INNERS >= 2)
            sum += inner1[k];
        if (FARS >= 1)
            sum += far_term(k + t.far_dx0, t.far_dy0);
        if (FARS >= 2)
            sum += far_term(k + t.far_dx1, t.far_dy1);
        if (sum > INK_THRESHOLD) {
            at[k] = colour_of(sum);
            k++;
        } else if (sum < SKIP_THRESHOLD) {
            k += SKIP_COLUMNS + 1;
        } else {
            k++;
        }
    }
    return from + k;
}

// Where a blob stands in the row being drawn.
struct RowBlob {
    int32_t x;
    int32_t dy;     // |row - y|
    uint32_t dy2;
    int32_t reach;  // reach[dy], or -1 past the table's rows
};

enum TermKind { TERM_INNER, TERM_NEAR, TERM_FAR };

// Blob b's kind in the stretch that begins at `column`, with its pointer
// (inner, near, nothing) in *inner or *near, and the column where that kind
// ends.
static TermKind stretch_term(const RowBlob &b, int32_t column, const uint16_t **inner, const uint8_t **near,
                             int32_t *ends)
{
    const int32_t no_end = 1 << 30;
    int32_t dx = column - b.x;
    bool inner_row = b.dy < INNER_ROWS, near_row = b.dy <= NEAR_ROWS;
    if (inner_row && dx >= -INNER_COLUMNS && dx < INNER_COLUMNS) {
        *inner = &inner_part[b.dy][dx + INNER_COLUMNS];
        *ends = b.x + INNER_COLUMNS;
        return TERM_INNER;
    }
    if (near_row && dx >= -NEAR_COLUMNS && dx < NEAR_COLUMNS) {
        *near = &near_part[b.dy][dx + NEAR_COLUMNS];
        *ends = inner_row && dx < 0 ? b.x - INNER_COLUMNS : b.x + NEAR_COLUMNS;
        return TERM_NEAR;
    }
    if (dx < -b.reach) {  // left of its reach (or none on this row)
        *near = nothing;
        *ends = b.reach < 0 ? no_end : b.x - b.reach;
        return TERM_NEAR;
    }
    if (dx > b.reach) {
        *near = nothing;
        *ends = no_end;
        return TERM_NEAR;
    }
    // Far on the left ends where the near table begins on this row, or
    // past the reach where there is none.
    *ends = dx < 0 && near_row ? b.x - NEAR_COLUMNS : b.x + b.reach + 1;
    return TERM_FAR;
}

// A stretch with every blob inner or far (three centres within a square's
// width and 24 rows, or two of them with the third far), term by term.
__attribute__((noinline)) static int32_t walk_mixed(uint8_t *line, int32_t from, int32_t length, const TermKind *kind,
                          const uint16_t *const *inner, const uint8_t *const *near, const RowBlob *blob)
{
    int32_t k = 0;
    while (k < length) {
        uint32_t sum = 0;
        for (int i = 0; i < BALL_COUNT; i++) {
            if (kind[i] == TERM_INNER)
                sum += inner[i][k];
            else if (kind[i] == TERM_NEAR)
                sum += near[i][k];
            else
                sum += far_term(from + k - blob[i].x, blob[i].dy2);
        }
        if (sum > INK_THRESHOLD) {
            line[from + k] = colour_of(sum);
            k++;
        } else if (sum < SKIP_THRESHOLD) {
            k += SKIP_COLUMNS + 1;
        } else {
            k++;
        }
    }
    return from + k;
}

// A walk from `column` until it reaches `end` or passes it.
static int32_t walk(uint8_t *line, int32_t column, int32_t end, const RowBlob *blob)
{
    while (column < end) {
        TermKind kind[BALL_COUNT];
        const uint16_t *inner[BALL_COUNT] = {};
        const uint8_t *near[BALL_COUNT] = {};
        int inners = 0, fars = 0;
        int32_t until = end;
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t ends;
            kind[i] = stretch_term(blob[i], column, &inner[i], &near[i], &ends);
            until = ends < until ? ends : until;
            inners += kind[i] == TERM_INNER;
            fars += kind[i] == TERM_FAR;
        }
        int32_t length = until - column;
        if (inners + fars == BALL_COUNT) {
            column = walk_mixed(line, column, length, kind, inner, near, blob);
            continue;
        }
        // The terms in the order the loops read them: inner, near, far.
        TableTerms &t = table_terms;
        const uint8_t **nears[BALL_COUNT] = {&t.near0, &t.near1, &t.near2};
        const uint16_t **inners_at[2] = {&t.inner, &t.inner1};
        int m = 0, n = 0, f = 0;
        for (int i = 0; i < BALL_COUNT; i++) {
            if (kind[i] == TERM_INNER) {
                *inners_at[m++] = inner[i];
            } else if (kind[i] == TERM_NEAR) {
                *nears[n++] = near[i];
            } else {
                int32_t dx = column - blob[i].x;
                if (f++ == 0)
                    t.far_dx0 = dx, t.far_dy0 = blob[i].dy2;
                else
                    t.far_dx1 = dx, t.far_dy1 = blob[i].dy2;
            }
        }
        switch (inners * 4 + fars) {
        case 0:
            column = walk_stretch<0, 0>(line, column, length);
            break;
        case 1:
            column = walk_stretch<0, 1>(line, column, length);
            break;
        case 2:
            column = walk_stretch<0, 2>(line, column, length);
            break;
        case 4:
            column = walk_stretch<1, 0>(line, column, length);
            break;
        case 5:
            column = walk_stretch<1, 1>(line, column, length);
            break;
        case 6:
            column = walk_stretch<1, 2>(line, column, length);
            break;
        default:  // 8: two centres within a square's width and 24 rows
            column = walk_stretch<2, 0>(line, column, length);
            break;
        }
    }
    return column;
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
    strength = balls[0].strength;
    if (strength != table_strength)
        build_tables(strength);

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

    for (int32_t row = top; row < bottom; row++) {
        uint8_t *const line = frame + row * FRAME_WIDTH;
        RowBlob blob[BALL_COUNT];
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t dy = row - int32_t(ball[i].y);
            dy = dy < 0 ? -dy : dy;
            blob[i].x = int32_t(ball[i].x);
            blob[i].dy = dy;
            blob[i].dy2 = uint32_t(dy * dy);
            blob[i].reach = dy < FRAME_HEIGHT ? reach[dy] : -1;
        }
        // The squares' walks of this row, from their first columns to
        // their ends. A walk's path depends only on where it stands, so two
        // walks that reach the same column go on as one, to the later end:
        // the walk furthest behind goes first, up to where the next one
        // stands, and every column any walk visits is evaluated once.
        struct Walk {
            int32_t column, end;
        };
        Walk walks[BALL_COUNT];
        int count = 0;
        for (int j = 0; j < BALL_COUNT; j++)
            if (row >= first_row[j] && row < end_row[j])
                walks[count++] = {first_column[j], end_column[j]};
        while (count > 0) {
            int a = 0;
            for (int i = 1; i < count; i++)
                a = walks[i].column < walks[a].column ? i : a;
            int32_t next = walks[a].end;
            for (int i = 0; i < count; i++)
                if (i != a && walks[i].column < next)
                    next = walks[i].column;
            if (next == walks[a].column) {  // two walks meet: one goes on
                for (int i = 0; i < count; i++)
                    if (i != a && walks[i].column == next) {
                        walks[a].end = walks[i].end > walks[a].end ? walks[i].end : walks[a].end;
                        walks[i] = walks[--count];
                        break;
                    }
                continue;
            }
            walks[a].column = walk(line, walks[a].column, next, blob);
            if (walks[a].column >= walks[a].end)
                walks[a] = walks[--count];
        }
    }
}
