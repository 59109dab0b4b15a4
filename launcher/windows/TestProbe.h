#pragma once

// Test builds only (KESTREL_TEST_HOOKS): the end-to-end runs drive the
// launcher from outside, and ask it what it shows instead of guessing from
// coordinates and pictures.
//
// With KESTREL_TEST_PROBE naming a folder, the launcher looks there every
// 100 ms for a file "ask" holding a number n, removes it and writes
// "report-<n>.json": every shown top-level window with its class, object
// name, place on the screen, logical dpi, the class of each stacked widget's
// current page, every shown named widget (class, place, text, whether it
// has the focus; a list's rows with the height their text takes, its
// current row and the size its icons are drawn at), a menu's entries
// (place, text) and the text checks of TextFit.h ("cut", "undrawn").
namespace TestProbe {

void startIfAsked();

} // namespace TestProbe
