// Hardware information file: the plain part.
#pragma once

// The sensor's 512-byte service block as text: 256 little-endian 16-bit
// words, each four lower-case hexadecimal digits, no separator. out holds
// at least 1025 bytes.
void HexWordsText(const unsigned char *block512, char *out);
