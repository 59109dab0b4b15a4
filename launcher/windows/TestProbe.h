#pragma once

// Test builds only (KESTREL_TEST_HOOKS): the end-to-end runs drive the
// launcher from outside, and ask it what it shows instead of guessing from
// coordinates and pictures.
//
// With KESTREL_TEST_PROBE naming a folder, the launcher looks there every
// 100 ms for a file "ask" holding a number n, removes it and writes
// "report-<n>.json": every shown top-level window with its class, object
// name, place on the screen, the class of each stacked widget's current page,
// every shown named widget (class, place, text; a list's rows, its current
// row) and the text checks of tests/support/TextFit.h ("cut", "undrawn").
namespace TestProbe {

void startIfAsked();

} // namespace TestProbe
