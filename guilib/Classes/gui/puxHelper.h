#pragma once
// Toolkit helpers the scenes use: sprites and frame animations from names that may be a frame of a
// loaded sprite sheet or an image file, and the language test that picks fonts and names.

/// True when the device language is simplified or traditional Chinese.
bool isChinese();
