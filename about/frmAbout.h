#pragma once
class QWidget;

// Shows the about box modally over `owner`; returns when it closes.
void ShowAboutBox(QWidget* owner);
// Shows the help notice (a message box).
void ShowHelpNotice();
