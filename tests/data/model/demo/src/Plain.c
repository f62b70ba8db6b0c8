/* Defines seven global int variables, each zero-initialised at file scope. */
int x0;
int x1;
int x2;
int x3;
int x4;
int x5;
int x6;
