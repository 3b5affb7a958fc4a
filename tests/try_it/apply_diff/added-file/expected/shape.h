/* A plain aggregate: `side` is indeterminate unless its creator initialises it. */
struct Shape {
  int side;
};
