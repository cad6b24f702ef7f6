// Shared helpers for the C++ tests live beside this file; each header says what it offers.
