// A program that holds one layer of the door and the layers it may use,
// and does nothing: it links only when the layer calls nothing above it.
int main() {
    return 0;
}
