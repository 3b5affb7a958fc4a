/*
 * The guard lets Shape be included twice without being redefined.
 */
#ifndef SHAPE_H
#define SHAPE_H
struct Shape {
  int side;
};
#endif
