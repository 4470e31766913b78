// gtest entry for every test binary: refuses to run outside the private test namespace, and
// sets up COM and Winsock the way the player's thread has them.
#include <winsock2.h>
#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    const char* inNamespace = getenv("LUMAPLAY_IN_NETNS");
    if (!inNamespace || inNamespace[0] != '1') {
        fprintf(stderr, "Tests send datagrams and must run inside the private network "
                        "namespace: use scripts/test.\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    ::testing::InitGoogleTest(&argc, argv);
    CoInitialize(nullptr);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    int result = RUN_ALL_TESTS();
    WSACleanup();
    CoUninitialize();
    return result;
}
