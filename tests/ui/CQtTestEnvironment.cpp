// Input devices that Qt makes on demand in a test (the keyboard behind
// QTest's key clicks, the mouse behind a synthesized pointer event) are
// children of the test program's one QApplication. That application is a
// function-local static, destroyed among the exit handlers, after Qt's own
// list of devices is already gone: each device would then unregister from a
// destroyed list, and the program crashes once every test has passed. The
// devices go at the end of the run instead, while the list still exists.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QInputDevice>

namespace {

class CQtTestEnvironment final : public ::testing::Environment {
public:
    void TearDown() override {
        if (QCoreApplication* application = QCoreApplication::instance())
            qDeleteAll(application->findChildren<QInputDevice*>(Qt::FindDirectChildrenOnly));
    }
};

[[maybe_unused]] const ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CQtTestEnvironment);

}  // namespace
