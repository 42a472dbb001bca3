// field_table.cpp -- the blob field from tables of the fall-off: the same
// walks and the same bytes as field.cpp, with no division a pixel. What the
// DOS build runs as render_field.
//
// A blob's part of a sum, strength / ((dx^2 + dy^2) >> 2), depends on the
// offset alone once the strength is fixed, and the demo's three blobs share
// one strength. Two tables hold it for that strength:
//
//  - near: every offset dx = -96 .. 95, |dy| = 0 .. 60, as 16-bit words. On
//    one row a blob's near part is a run of consecutive words, so a pixel
//    reads it with one load at the column (a pointer per blob per stretch).
//    A blob's own square lies inside it, and so does every other blob within
//    about 36 columns of the square.
//  - far: every quarter q from 930 (the nearest offset outside the near
//    table) to the strength, as bytes (34000 / 930 = 36). Past the strength
//    the part is 0.
//
// A walk along a row is cut into stretches at the columns where some blob
// passes from one table to the other or to nothing; inside a stretch each
// blob is near (a load at the column), far (its q, then a byte) or nothing
// (a row of zeros, read as if it were near). So a pixel costs three loads,
// or one q and a byte more for each blob that is far -- against three
// divisions -- and the one division left, by 10 for the colour, is a
// multiplication by its reciprocal.
//
// The tables are made for the strength the balls have, the first time it is
// seen (44,000 divisions, once). Balls of unequal strengths, of strength 0
// or of more than 34000 are drawn by field.cpp: the check is made every call.

#include "field/field_table.h"

#include "field/field.h"
#include "frame/frame.h"

constexpr int32_t NEAR_COLUMNS = 96;  // near: dx = -96 .. 95
constexpr int32_t NEAR_ROWS = 60;     // near: |dy| = 0 .. 60
constexpr int32_t NEAR_WIDTH = 2 * NEAR_COLUMNS;
// the smallest quarter outside the near table: |dx| >= 96 or |dy| >= 61
constexpr uint32_t FAR_FIRST =
    uint32_t(NEAR_COLUMNS < NEAR_ROWS + 1 ? NEAR_COLUMNS * NEAR_COLUMNS : (NEAR_ROWS + 1) * (NEAR_ROWS + 1)) / 4;
constexpr int32_t SQUARE = 2 * FIELD_HALF;
static_assert(NEAR_ROWS >= int32_t(FIELD_HALF) && NEAR_COLUMNS >= int32_t(FIELD_HALF), "a blob's own square is near");
static_assert(uint32_t(TABLE_STRENGTH_MAX) / FAR_FIRST < 256, "far parts fit a byte");

static uint16_t near_part[NEAR_ROWS + 1][NEAR_WIDTH];
static uint8_t far_part[TABLE_STRENGTH_MAX - FAR_FIRST + 1];
// reach[|dy|]: the largest |dx| at which a blob still adds something on
// that row (((dx^2 + dy^2) >> 2) <= strength), -1 where it adds nothing.
static int16_t reach[FRAME_HEIGHT];
// What a blob that adds nothing reads: a stretch is at most a square wide.
static const uint16_t nothing[SQUARE] = {};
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

static void build_tables(uint32_t strength)
{
    for (int32_t dy = 0; dy <= NEAR_ROWS; dy++)
        for (int32_t dx = -NEAR_COLUMNS; dx < NEAR_COLUMNS; dx++) {
            uint32_t q = uint32_t(dx * dx + dy * dy) >> 2;
            near_part[dy][dx + NEAR_COLUMNS] = static_cast<uint16_t>(q != 0 ? strength / q : 0);
        }
    for (uint32_t q = FAR_FIRST; q <= TABLE_STRENGTH_MAX; q++)
        far_part[q - FAR_FIRST] = static_cast<uint8_t>(q <= strength ? strength / q : 0);
    uint32_t limit = 4 * strength + 3;  // d2 beyond it: a quarter above the strength
    for (int32_t dy = 0; dy < FRAME_HEIGHT; dy++) {
        uint32_t dy2 = uint32_t(dy * dy);
        reach[dy] = static_cast<int16_t>(dy2 <= limit ? int32_t(square_root(limit - dy2)) : -1);
    }
    table_strength = strength;
}

// The terms of the stretch being walked, as the walk reads them: kept
// outside any function, like field.cpp's, so that they are operands of the
// instructions that use them rather than values to load into registers the
// 486 does not have. near0..2 point at the word of the stretch's first
// column; a far blob gives dx at that column and dy^2.
struct TableTerms {
    const uint16_t *near0, *near1, *near2;
    int32_t far_dx0, far_dx1;
    uint32_t far_dy0, far_dy1;
};
TableTerms table_terms;

// `walked` marks the columns visited on the row being drawn, as in
// field.cpp: the row's mark plus the square whose walk it was.
static uint32_t walked[FRAME_WIDTH];
static uint32_t row_mark;

static inline uint32_t far_term(int32_t dx, uint32_t dy2)
{
    return far_part[((uint32_t(dx * dx) + dy2) >> 2) - FAR_FIRST];
}

// (sum - 100) / 10 for 100 < sum < 2^32, by the reciprocal of 10.
static inline uint8_t colour_of(uint32_t sum)
{
    return static_cast<uint8_t>((uint64_t(sum - INK_THRESHOLD) * 0xCCCCCCCDu) >> 35);
}

// One stretch of a walk: columns `from` .. `from + length - 1` with FARS of
// the three blobs far (the rest near or nothing). Each sum above 100 drawn
// and the next column taken, one below 82 a jump to the sixth column after
// it, any other a step on; with LOOK a column an earlier walk of the row
// visited sends the walk to where that one stopped; with MARK the columns
// visited are marked. Gives the column the walk goes on from.
template <int FARS, bool LOOK, bool MARK>
static int32_t walk_stretch(uint8_t *line, int32_t from, int32_t length, uint32_t mine, const int32_t *stopped)
{
    uint8_t *const at = line + from;
    uint32_t *const marks = walked + from;
    const TableTerms &t = table_terms;
    int32_t k = 0;
    while (k < length) {
        if (LOOK) {
            uint32_t seen = marks[k];
            if (seen >= row_mark) {
                k = stopped[seen - row_mark] - from;
                continue;
            }
        }
        if (MARK)
            marks[k] = mine;
        uint32_t sum = t.near0[k];
        if (FARS == 0)
            sum += uint32_t(t.near1[k]) + t.near2[k];
        else if (FARS == 1)
            sum += uint32_t(t.near1[k]) + far_term(k + t.far_dx0, t.far_dy0);
        else
            sum += far_term(k + t.far_dx0, t.far_dy0) + far_term(k + t.far_dx1, t.far_dy1);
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
    int32_t reach;  // reach[dy], or -1 off the table's rows
};

// Sets blob b's term of the stretch that begins at `column` and gives the
// column where that term's kind ends; counts it into *fars when it is far.
// Near and nothing fill near0.. in turn from *slot.
static int32_t stretch_term(const RowBlob &b, int32_t column, int *slot, int *fars)
{
    const int32_t far_end = 1 << 30;
    int32_t dx = column - b.x;
    const uint16_t **nears[3] = {&table_terms.near0, &table_terms.near1, &table_terms.near2};
    if (b.dy <= NEAR_ROWS && dx >= -NEAR_COLUMNS && dx < NEAR_COLUMNS) {
        *nears[(*slot)++] = &near_part[b.dy][dx + NEAR_COLUMNS];
        return b.x + NEAR_COLUMNS;
    }
    if (dx < -b.reach) {  // left of its reach (or none on this row)
        *nears[(*slot)++] = nothing;
        return b.reach < 0 ? far_end : b.x - b.reach;
    }
    if (dx > b.reach) {
        *nears[(*slot)++] = nothing;
        return far_end;
    }
    if (*fars == 0)
        table_terms.far_dx0 = dx, table_terms.far_dy0 = b.dy2;
    else
        table_terms.far_dx1 = dx, table_terms.far_dy1 = b.dy2;
    ++*fars;
    // A far stretch on the left ends where the near table begins on this
    // row, or past the reach where there is none.
    if (dx < 0 && b.dy <= NEAR_ROWS)
        return b.x - NEAR_COLUMNS;
    return b.x + b.reach + 1;
}

template <bool LOOK, bool MARK>
static int32_t walk_square(uint8_t *line, int32_t column, int32_t end, const RowBlob *blob, uint32_t mine,
                           const int32_t *stopped)
{
    while (column < end) {
        int slot = 0, fars = 0;
        int32_t until = end;
        for (int i = 0; i < BALL_COUNT; i++) {
            int32_t kind_end = stretch_term(blob[i], column, &slot, &fars);
            until = kind_end < until ? kind_end : until;
        }
        int32_t length = until - column;
        if (fars == 0)
            column = walk_stretch<0, LOOK, MARK>(line, column, length, mine, stopped);
        else if (fars == 1)
            column = walk_stretch<1, LOOK, MARK>(line, column, length, mine, stopped);
        else
            column = walk_stretch<2, LOOK, MARK>(line, column, length, mine, stopped);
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
        row_mark += 4;
        if (row_mark == 0) {
            for (int c = 0; c < FRAME_WIDTH; c++)
                walked[c] = 0;
            row_mark = 4;
        }
        bool crosses[BALL_COUNT];
        for (int j = 0; j < BALL_COUNT; j++)
            crosses[j] = row >= first_row[j] && row < end_row[j];
        int32_t stopped[BALL_COUNT] = {0, 0, 0};
        for (int j = 0; j < BALL_COUNT; j++) {
            if (!crosses[j])
                continue;
            int32_t first = first_column[j], end = end_column[j];
            bool look = false, mark = false;
            for (int k = 0; k < BALL_COUNT; k++) {
                bool shared = k != j && crosses[k] && first_column[k] < end && first < end_column[k];
                look = look || (shared && k < j);
                mark = mark || (shared && k > j);
            }
            uint32_t mine = row_mark + j;
            if (look && mark)
                stopped[j] = walk_square<true, true>(line, first, end, blob, mine, stopped);
            else if (look)
                stopped[j] = walk_square<true, false>(line, first, end, blob, mine, stopped);
            else if (mark)
                stopped[j] = walk_square<false, true>(line, first, end, blob, mine, stopped);
            else
                stopped[j] = walk_square<false, false>(line, first, end, blob, mine, stopped);
        }
    }
}
