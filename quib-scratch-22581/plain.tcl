set ::plainValue 7
expr {6 * 7}