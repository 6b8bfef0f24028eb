#pragma once
class QWidget;

// Shows the shortcut maker modally over `owner`; returns when it closes.
void ShowShortcutDialog(QWidget* owner);
