class Sol {}
