// field_choice.cpp -- which renderer render_field runs, and their names.

#include <cstring>
#include <iterator>
#include <string>

#include "field/field_fast.h"
#include "field/field_rows.h"
#include "field/field_table.h"

using field_rows::cpu_has_avx2;
using field_rows::floats_exact;

namespace {

// Keeps one renderer setting and resolves it on every render_field call to a renderer this
// processor and the present ball strengths allow. The setting itself is not altered by a fallback,
// so a later frame with smaller strengths can use the faster renderer again. The naming functions
// translate settings to text and back through one list.
FieldRenderer chosen = FIELD_AUTO;

FieldRenderer fastest()
{
#ifdef FIELD_VECTORS
    return cpu_has_avx2() ? FIELD_AVX2 : FIELD_VECTOR;
#else
    return FIELD_REFERENCE;
#endif
}

}  // namespace

void set_field_renderer(FieldRenderer renderer)
{
    chosen = renderer;
}

FieldRenderer field_renderer_for_balls(void)
{
    FieldRenderer r = chosen == FIELD_AUTO ? fastest() : chosen;
    // The order matters: AVX2 drops to vector first, and the float test then covers both. With
    // AUTO and no AVX2, one strength of FLOAT_EXACT or more ends at the reference.
    if (r == FIELD_AVX2 && !cpu_has_avx2())
        r = FIELD_VECTOR;
    if ((r == FIELD_AVX2 || r == FIELD_VECTOR) && !floats_exact())
        r = FIELD_REFERENCE;
    if (r == FIELD_TABLE && !field_table_fits())
        r = FIELD_REFERENCE;
    return r;
}

const char *field_renderer_name(FieldRenderer renderer)
{
    switch (renderer) {
    case FIELD_REFERENCE:
        return "reference";
    case FIELD_DOUBLE:
        return "double";
    case FIELD_VECTOR:
        return "vector";
    case FIELD_AVX2:
        return "avx2";
    case FIELD_TABLE:
        return "table";
    case FIELD_AUTO:
        break;
    }
    return "auto";
}

namespace {

// The order here is the order of the list in field_renderer_names; a renderer left out could not
// be chosen by name.
constexpr FieldRenderer EVERY_RENDERER[] = {FIELD_AUTO,   FIELD_REFERENCE, FIELD_DOUBLE,
                                            FIELD_VECTOR, FIELD_AVX2,      FIELD_TABLE};

}  // namespace

// Takes exact, case-sensitive names, "auto" included. On false, *renderer keeps its old value.
bool field_renderer_named(const char *name, FieldRenderer *renderer)
{
    for (FieldRenderer r : EVERY_RENDERER)
        if (std::strcmp(name, field_renderer_name(r)) == 0) {
            *renderer = r;
            return true;
        }
    return false;
}

const char *field_renderer_names(void)
{
    // Built on the first call and kept, so the returned pointer stays valid: "auto, reference,
    // double, vector, avx2 or table".
    static const std::string names = [] {
        std::string list;
        for (std::size_t i = 0; i < std::size(EVERY_RENDERER); i++)
            list += (i == 0                               ? ""
                     : i + 1 == std::size(EVERY_RENDERER) ? " or "
                                                          : ", ") +
                    std::string(field_renderer_name(EVERY_RENDERER[i]));
        return list;
    }();
    return names.c_str();
}

// The demo's call, on the host: the one place the choice is made.
void render_field(void)
{
    switch (field_renderer_for_balls()) {
    case FIELD_REFERENCE:
        render_field_reference();
        break;
    case FIELD_DOUBLE:
        render_field_double();
        break;
    case FIELD_VECTOR:
        render_field_vector();
        break;
    case FIELD_AVX2:
    // AUTO does not arrive here, since field_renderer_for_balls has already replaced it with
    // fastest().
    case FIELD_AUTO:
        render_field_avx2();
        break;
    case FIELD_TABLE:
        render_field_table();
        break;
    }
}
