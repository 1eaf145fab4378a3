// The loadable module: the whole core library behind the Quib_Init and
// Console_Init entries. Nothing of its own lives here.
