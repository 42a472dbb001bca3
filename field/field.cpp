// field.cpp -- the blob field renderer.

#include "field/field.h"

#include "frame/frame.h"

Ball balls[BALL_COUNT];

// The benchmarks and tests build this file a second time with
// FIELD_INSTRUMENTED, to count the pixels evaluated and find the largest sum
// drawn. The demo's own build has no trace of it.
#ifdef FIELD_INSTRUMENTED
uint32_t field_evaluations;
uint32_t field_largest_drawn;
#define OBSERVE_EVALUATION() (field_evaluations++)
#define OBSERVE_DRAWN(sum) (field_largest_drawn = (sum) > field_largest_drawn ? (sum) : field_largest_drawn)
#else
#define OBSERVE_EVALUATION() ((void)0)
#define OBSERVE_DRAWN(sum) ((void)0)
#endif

// What a pixel shows depends on the pixel alone, and so does where a walk
// goes from it: a square's walk along a row is a chain of columns, each
// fixed by the one before. Two squares on one row that reach the same
// column walk on together until the earlier one's end, writing the same
// bytes. So the rows are taken top to bottom, each square's walk in turn,
// and a walk that lands on a column an earlier walk of that row has visited
// jumps to where that walk stopped -- the same bytes in the same places as
// square after square, row after row, with every shared stretch evaluated
// once.
//
// `walked` marks the columns visited on the current row: the row's mark
// plus the square whose walk it was. A row's mark is 4 more than the one
// before, so a mark below it is from an earlier row; when the marks would
// wrap, the table is cleared.
static uint32_t walked[FRAME_WIDTH];
static uint32_t row_mark;

// The blobs as the walks read them: centre columns and strengths for the
// frame, dy^2 of each for the row being drawn. Outside any function and
// visible to the linker on purpose: a byte stored into the frame might
// then change them, so the compiler reads them where they are, as operands
// of the instructions that use them. As locals they would not fit the
// 486's seven registers, and every pixel would load them into one first.
struct FieldTerms {
    int32_t x0, x1, x2;
    uint32_t s0, s1, s2;
    uint32_t ry0, ry1, ry2;
};
FieldTerms field_terms;

// One blob's part of the sum at squared distance d2: its strength over a
// quarter of d2, nothing where that quarter is 0 (the centre pixel and its
// eight neighbours).
static inline uint32_t contribution(uint32_t strength, uint32_t d2)
{
    uint32_t q = d2 >> 2;
    return q != 0 ? strength / q : 0;
}

// The rows and columns square j scans: first .. end - 1 of each, none when
// first >= end. A square whose first row or column would lie above row 0
// or left of column 0 is not scanned at all.
struct Span {
    int32_t first, end;
};

static Span square_span(uint32_t centre)
{
    Span span = {int32_t(centre) - FIELD_HALF, int32_t(centre) + FIELD_HALF};
    if (centre < FIELD_HALF)
        span.end = span.first;
    return span;
}

// Square j's walk along one row, from `column` to `end`: each sum above 100
// drawn and the next column taken, one below 82 a jump to the sixth column
// after it, any other a step on. With `look`, a column an earlier walk of
// the row has visited sends the walk to where that one stopped; with `mark`,
// the columns this walk visits are marked for the walks after it. Gives
// where the walk stopped.
static inline int32_t walk(uint8_t *line, int32_t column, int32_t end, uint32_t mine, const int32_t *stopped,
                           bool look, bool mark)
{
    while (column < end) {
        if (look) {
            uint32_t seen = walked[column];
            if (seen >= row_mark) {  // an earlier walk was here: go on from its end
                column = stopped[seen - row_mark];
                continue;
            }
        }
        if (mark)
            walked[column] = mine;
        const FieldTerms &t = field_terms;
        int32_t dx0 = column - t.x0, dx1 = column - t.x1, dx2 = column - t.x2;
        // The sum is unsigned and would wrap modulo 2^32, though three
        // strengths of 34000 never come near.
        uint32_t sum = contribution(t.s0, uint32_t(dx0 * dx0) + t.ry0) +
                       contribution(t.s1, uint32_t(dx1 * dx1) + t.ry1) +
                       contribution(t.s2, uint32_t(dx2 * dx2) + t.ry2);
        OBSERVE_EVALUATION();
        if (sum > INK_THRESHOLD) {
            OBSERVE_DRAWN(sum);
            line[column] = static_cast<uint8_t>((sum - INK_THRESHOLD) / INK_BAND);
            column++;
        } else if (sum < SKIP_THRESHOLD) {
            column += SKIP_COLUMNS + 1;
        } else {
            column++;
        }
    }
    return column;
}

void render_field(void)
{
    const Ball blob[BALL_COUNT] = {balls[0], balls[1], balls[2]};
    FieldTerms &t = field_terms;
    t.x0 = int32_t(blob[0].x), t.x1 = int32_t(blob[1].x), t.x2 = int32_t(blob[2].x);
    t.s0 = blob[0].strength, t.s1 = blob[1].strength, t.s2 = blob[2].strength;
    Span rows[BALL_COUNT], columns[BALL_COUNT];
    int32_t top = FRAME_HEIGHT, bottom = 0;
    for (int j = 0; j < BALL_COUNT; j++) {
        rows[j] = square_span(blob[j].y);
        columns[j] = square_span(blob[j].x);
        if (columns[j].first >= columns[j].end)
            rows[j].end = rows[j].first;  // rows without a column
        if (rows[j].first < rows[j].end) {
            top = rows[j].first < top ? rows[j].first : top;
            bottom = rows[j].end > bottom ? rows[j].end : bottom;
        }
    }

    for (int32_t row = top; row < bottom; row++) {
        uint8_t *const line = frame + row * FRAME_WIDTH;
        // dy^2 of each blob holds for the whole row.
        int32_t dy0 = row - int32_t(blob[0].y), dy1 = row - int32_t(blob[1].y), dy2 = row - int32_t(blob[2].y);
        t.ry0 = uint32_t(dy0 * dy0), t.ry1 = uint32_t(dy1 * dy1), t.ry2 = uint32_t(dy2 * dy2);
        row_mark += 4;
        if (row_mark == 0) {
            for (int c = 0; c < FRAME_WIDTH; c++)
                walked[c] = 0;
            row_mark = 4;
        }
        // A walk looks only where an earlier square of this row shares
        // columns with its own, and marks only where a later one does.
        bool crosses[BALL_COUNT];
        for (int j = 0; j < BALL_COUNT; j++)
            crosses[j] = row >= rows[j].first && row < rows[j].end;
        int32_t stopped[BALL_COUNT] = {0, 0, 0};
        for (int j = 0; j < BALL_COUNT; j++) {
            if (!crosses[j])
                continue;
            int32_t first = columns[j].first, end = columns[j].end;
            uint32_t mine = row_mark + j;
            bool look = false, mark = false;
            for (int k = 0; k < BALL_COUNT; k++) {
                bool shared = k != j && crosses[k] && columns[k].first < end && first < columns[k].end;
                look = look || (shared && k < j);
                mark = mark || (shared && k > j);
            }
            if (look && mark)
                stopped[j] = walk(line, first, end, mine, stopped, true, true);
            else if (look)
                stopped[j] = walk(line, first, end, mine, stopped, true, false);
            else if (mark)
                stopped[j] = walk(line, first, end, mine, stopped, false, true);
            else
                stopped[j] = walk(line, first, end, mine, stopped, false, false);
        }
    }
}
