#pragma once

#include "application/CTarvexCore.h"
#include "support/CAppFixture.h"
#include "support/CScriptedHost.h"

#include <memory>

// A started application's core over a view that records what it is shown.
class CCoreFixture : public CAppFixture {
protected:
    // Makes the core and initialises it as the main window does, running what
    // the initialisation posted. The application must have started.
    void OpenCore() {
        core = std::make_unique<CTarvexCore>(*app, view);
        core->Initialize();
        host.RunPending();
    }

    CRecordingView view;
    std::unique_ptr<CTarvexCore> core;
};
