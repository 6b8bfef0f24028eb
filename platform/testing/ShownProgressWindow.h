#pragma once
// The progress window of a long call while it shows, else nullptr.
class QDialog;

namespace platform::testing {
QDialog* ShownProgressWindow();
}
