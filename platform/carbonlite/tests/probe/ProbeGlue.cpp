// Gives ADActivateCallback the 0x20 part of its sum, 0x1021.
int ProbeGlueValue() { return 0x20; }
