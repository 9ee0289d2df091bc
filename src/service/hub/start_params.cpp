// Filled in with the control API work.
