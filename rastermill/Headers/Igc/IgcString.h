#pragma once
// The engine's string copy functions.

// A copy made with array new (freed with delete[]); null gives an empty text.
char* IgcStrdup(char const* text);
// The same made with malloc (freed with free); null when malloc fails.
char* IgcStrdup_(char const* text);
