// A stand-in for an old player's winamp.exe: setup reads only its version record.
int main() {
    return 0;
}
