// The contest page's look: one style sheet for the screen, a phone and paper, in
// English and in Romanian alike.
#pragma once

extern const char* const page_style;
