// field_fast.h -- the host's renderers of the blob field: each writes
// exactly the bytes render_field writes, faster. The DOS build has none of
// this: there render_field is field_table.cpp, falling back on field.cpp.
//
// On the host, field.cpp is built as render_field_reference and
// render_field (field_fast.cpp) calls the renderer chosen here.

#ifndef FIELD_FAST_H
#define FIELD_FAST_H

// The fast ones go a row at a time: the sums of every column the row's
// squares cover, then the walks on bits of those sums, then the drawn bytes.
enum FieldRenderer {
    FIELD_REFERENCE,  // field.cpp: three integer divisions a pixel
    FIELD_DOUBLE,     // rows, double division one pixel at a time: exact for every strength, slower
    FIELD_VECTOR,     // rows, float division 4 lanes at a time (SSE2, NEON, WebAssembly SIMD)
    FIELD_AVX2,       // the same 8 lanes at a time, on CPUs with AVX2
    FIELD_TABLE,      // field_table.cpp, what DOS runs: tables of the fall-off, no division a pixel
    FIELD_AUTO        // the fastest this machine runs exactly
};

// Chooses what render_field runs; FIELD_AUTO by default. A choice the CPU
// cannot run falls back to the fastest it can.
void set_field_renderer(FieldRenderer renderer);
// What render_field runs for a ball table: the chosen renderer, or where
// its exactness condition fails (a strength of 2^24 or more for the float
// ones, unequal strengths for the table) the reference.
FieldRenderer field_renderer_for_balls(void);
const char *field_renderer_name(FieldRenderer renderer);
// The renderer called `name` (as field_renderer_name gives it) into
// *renderer; false, leaving it, for any other name.
bool field_renderer_named(const char *name, FieldRenderer *renderer);
// Every name, as a list for a person: "auto, reference, ... or table".
const char *field_renderer_names(void);

void render_field_reference(void);
void render_field_double(void);
void render_field_vector(void);
void render_field_avx2(void);

#endif
