class A {
  int ab;
}
