#include "PlayerSession.h"

#include "HostServices.h"

PlayerSession::~PlayerSession() {
    if (initialised) {
        host.Module()->Stop();
        host.Module()->Quit();
    }
}

bool PlayerSession::Load(std::string& error) {
    if (!host.Load(DefaultPluginPath(), error))
        return false;
    HostServices::Instance().Attach(host.Module(), host.Window(), host.Library(), output);
    host.Module()->Init();
    initialised = true;
    return true;
}

int PlayerSession::Play(const std::string& address) {
    return host.Module()->Play(address.c_str());
}

void PlayerSession::Stop() {
    host.Module()->Stop();
}
