// field_table.h -- the blob field from tables of the fall-off: exactly the
// bytes of render_field_reference (field.cpp), with no division a pixel.
// The DOS build's render_field; on the host one of the named renderers.

#ifndef FIELD_TABLE_H
#define FIELD_TABLE_H

#include <stdint.h>

constexpr uint32_t TABLE_STRENGTH_MAX = 34000;  // the largest strength the tables take

// True when the tables can draw the balls as they are: three equal
// strengths from 1 to TABLE_STRENGTH_MAX.
bool field_table_fits(void);

// Draws from the tables where they fit, else calls render_field_reference.
// Makes the tables the first time it sees a strength.
void render_field_table(void);

void render_field_reference(void);

#endif
