// zorvcmp: the comparison engine on the command line.
int main() { return 0; }
