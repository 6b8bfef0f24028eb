#pragma once
// The main window's layout in twips, shared by its construction and its mode switching.

// The laid-out client area.
constexpr int kClientWidth = 4950;
constexpr int kClientHeight = 4170;
// Restore-mode controls are laid out below the create-mode ones and moved up at start-up.
constexpr int kRestoreLayoutOffset = 2400;
// The window in restore mode is this much lower than laid out; with the
// selection panel open it is this much higher.
constexpr int kRestoreHeightLess = 400;
constexpr int kSelectionHeightMore = 300;
