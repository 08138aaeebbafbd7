/*
 * Holds a whole style sheet in one string constant, with no code that runs. Its rules go from the
 * general look to the colour of each verdict class, then to overrides for narrow screens and for
 * paper. They find their elements by ids such as #ranking, #grid and #chart and by classes such as
 * .ok and .tle, so a name changed here or in the markup alone loses its styling without any error.
 */
#include "grader/publish/page_style.h"

// The header's extern declaration gives this const pointer external linkage; without that include
// it would be local to this file. Order and specificity matter inside. The print block stays last
// because narrow paper can match the 40em query too, and the later body margin wins. The failure
// rule needs !important, since the #grid rule for small text is more specific and would put dark
// grey on dark grey. The ranking's numbers get nowrap again because its own td rule outranks
// td.num. The text must not contain a closing parenthesis followed by a double quote, which would
// end the literal.
const char* const page_style = R"(
body { font: 15px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; margin: 0 0 .2em; }
header p { margin: .1em 0; color: #444; }
table { border-collapse: collapse; margin: .5em 0 1.5em; }
th, td { border: 1px solid #bbb; padding: .2em .5em; text-align: left; vertical-align: top; overflow-wrap: break-word; }
th { background: #eee; white-space: nowrap; }
td.num, th.num { text-align: right; white-space: nowrap; }
.when { white-space: nowrap; }
.scroll { overflow-x: auto; max-width: 100%; }
#grid td.cell { text-align: center; min-width: 3.2em; white-space: nowrap; line-height: 1.2; }
#grid td.cell small { display: block; color: #333; }
#grid td.cell:hover { outline: 2px solid #000; }
#grid tfoot td { font-size: .85em; text-align: center; background: #f4f4f4; white-space: nowrap; }
.ok { background: #b9e4bf; } .partial { background: #fff2a8; } .wrong { background: #f7b8b8; }
.nooutput { background: #f3c6d6; } .malformed { background: #e9b3e6; }
.tle { background: #b7cff5; } .wle { background: #a9e3ea; } .mle { background: #cdbdf0; }
.ole { background: #d8e6a1; } .crash { background: #f9c99a; } .compile { background: #c9d3d8; }
.failure { background: #333; color: #fff; } .failure small { color: #fff !important; } .none { background: #f4f4f4; }
.legend { display: flex; flex-wrap: wrap; gap: .3em; padding: 0; list-style: none; }
.legend li { padding: .1em .5em; border: 1px solid #bbb; }
pre { background: #f6f6f6; padding: .5em; white-space: pre-wrap; overflow-wrap: anywhere; max-width: 60em; }
details { margin: .3em 0; } summary { cursor: pointer; }
details:target > summary { background: #ffe9a8; }
/* A contestant linked from the ranking shows its details, without a script. */
details:target::details-content { content-visibility: visible; display: block; }
.note { color: #a00; }
nav { float: right; font-size: .9em; }
#chart { width: 100%; max-width: 40em; }
#chart td { width: 100%; white-space: nowrap; }
#chart td span { display: inline-block; height: .9em; vertical-align: -.05em; background: #4a7fb5; }
/* Narrow screens: the ranking folds to the width between words, never inside one;
   a table that cannot fit scrolls inside its box. */
@media (max-width: 40em) {
  body { margin: .5em; }
  #ranking { width: 100%; }
  #ranking th, #ranking td { white-space: normal; padding: .2em .3em; }
  #ranking td.num, #ranking th.num { white-space: nowrap; }
}
@media print {
  body { margin: 0; font-size: 9pt; color: #000; }
  a { color: inherit; text-decoration: none; }
  nav { display: none; }
  header p { color: #000; }
  .scroll { overflow: visible; }
  table { width: 100%; }
  th, td { padding: .1em .25em; }
  #grid td.cell { min-width: 0; }
  h2 { break-after: avoid; }
  tr, #totals { break-inside: avoid; }
  details { break-inside: auto; }
  details::details-content { content-visibility: visible; display: block; }
  summary { list-style: none; font-weight: bold; }
  .ok, .partial, .wrong, .nooutput, .malformed, .tle, .wle, .mle, .ole, .crash, .compile, .none, #chart td span {
    print-color-adjust: exact; -webkit-print-color-adjust: exact; }
  /* in black and white the bars are black, the cells' codes say the verdict */
  #chart td span { background: #000; }
}
)";
