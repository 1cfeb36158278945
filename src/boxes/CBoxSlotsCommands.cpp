// The commands the operator gives the boxes. Each goes to the box's thread,
// the only one that writes and reads the box; its outcome comes back as a
// task on the window thread, which never waits for a box.
#include "boxes/CBoxSlots.h"

#include "base/CLog.h"

#include <array>

namespace {

// One step of the synchronisation of a box's clock.
struct CSynchronizationStep {
    BoxCommand code;
    const char* word;
    int seconds;
};

constexpr std::array<CSynchronizationStep, 3> kSynchronizationSteps{{
    {BoxCommand::Stop, "STOP", 10},
    {BoxCommand::SetTime, "SETTIME", 5},
    {BoxCommand::Start, "START", 5},
}};

}  // namespace

bool CBoxSlots::Request(int index, CBoxRequest request) {
    CIpicoBox& box = Box(index);
    // A box still connecting takes no command: it would go out long after
    // the operator gave it, to a box in another state.
    return box.Transport().IsConnected() && box.QueueRequest(request);
}

bool CBoxSlots::RequestOrRefuse(int index, CBoxRequest request) {
    std::function<void(const CBoxReply&)> onReply = request.onReply;
    if (Request(index, std::move(request))) return true;
    CBoxReply reply;
    reply.error = CBoxProtocol::kNotConnected;
    if (onReply) onReply(reply);
    return false;
}

void CBoxSlots::SynchronizeBoxes() { SynchronizeStep(0, 0); }

void CBoxSlots::SynchronizeStep(int index, int step) {
    if (step == static_cast<int>(kSynchronizationSteps.size())) {
        ++index;
        step = 0;
    }
    if (step == 0) {
        // Box after box: whether the next one takes part is decided when its
        // turn comes, as it would be had the boxes before it been waited for.
        while (index < kSlots && !(m_boxes[index]->Transport().IsDeclared() &&
                                   m_boxes[index]->Transport().IsConnected()))
            ++index;
        if (index == kSlots) return;
        m_log.Log(0, "+ " + m_boxes[index]->Label() + " : Request for synchronization");
    }
    const CSynchronizationStep& current = kSynchronizationSteps[step];
    CBoxRequest request;
    request.code = static_cast<int>(current.code);
    request.clockArgument = current.code == BoxCommand::SetTime;
    request.expected = current.word;
    request.seconds = current.seconds;
    // The outcome of each command does not change the sequence: the next one
    // follows whatever the box answered.
    request.onReply = [this, index, step, label = m_boxes[index]->Label(),
                       word = current.word](const CBoxReply& reply) {
        if (!reply.sent)
            m_log.Log(0, "## " + label + " : Error sending command " + word + ": " + reply.error);
        SynchronizeStep(index, step + 1);
    };
    RequestOrRefuse(index, std::move(request));
}

void CBoxSlots::RequestBoxTimes() {
    for (int i = 0; i < kSlots; ++i) {
        if (!m_boxes[i]->Transport().IsConnected()) continue;
        const std::string label = m_boxes[i]->Label();
        m_log.Log(0, "+ " + label + " : Request for box date and time");
        CBoxRequest request;
        request.code = static_cast<int>(BoxCommand::GetTime);
        request.measureClock = true;
        request.showClock = true;
        // Not waited for: the box thread logs the clock and its offset.
        request.onReply = [this, label](const CBoxReply& reply) {
            if (!reply.sent)
                m_log.Log(0, "## " + label + " : Error sending command: " + reply.error);
        };
        RequestOrRefuse(i, std::move(request));
    }
}

bool CBoxSlots::SendMenuCommand(int index, const std::string& command) {
    CBoxRequest request;
    request.argument = command;
    request.onReply = [this, command](const CBoxReply& reply) {
        if (!reply.sent) m_log.Log(0, "Error sending command [" + command + "]: " + reply.error);
    };
    return RequestOrRefuse(index, std::move(request));
}

bool CBoxSlots::SendMenuSetTime(int index) {
    CBoxRequest request;
    request.code = static_cast<int>(BoxCommand::SetTime);
    request.clockArgument = true;
    request.onReply = [this](const CBoxReply& reply) {
        if (!reply.sent) m_log.Log(0, "Error sending command [SETTIME]: " + reply.error);
    };
    return RequestOrRefuse(index, std::move(request));
}
