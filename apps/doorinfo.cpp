// doorinfo: grows with its layer.
int main() { return 0; }
