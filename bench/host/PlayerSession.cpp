#include "PlayerSession.h"

#include "HostServices.h"
#include "ModuleText.h"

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
    return ModuleText::Play(*host.Module(), address);
}

void PlayerSession::Stop() {
    host.Module()->Stop();
}
