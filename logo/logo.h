// Brand banner.
#pragma once

// Declares the banner drawing and the helper that places one text.
void ShowLogo(int row);
void ShowInfoText(const char *text, unsigned int bgColor, unsigned int textColor, int left, int top,
                  int pointSize);
