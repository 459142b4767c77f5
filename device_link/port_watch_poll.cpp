#include "device_link/port_watch.h"

#include <QTimer>

namespace ringlatch {

namespace {

// Where the system has no notifications the program uses: a look once a
// second while COM1 is closed.
class PollingWatch final : public PortWatch {
public:
    PollingWatch()
    {
        timer_.setInterval(1000);
        connect(&timer_, &QTimer::timeout, this, [this] {
            ++wakeUps_;
            emit changed();
        });
    }
    void start(const QString &, bool) override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool active() const override { return timer_.isActive(); }
    quint64 wakeUps() const override { return wakeUps_; }

private:
    QTimer timer_;
    quint64 wakeUps_ = 0;
};

} // namespace

std::unique_ptr<PortWatch> systemPortWatch()
{
    return std::make_unique<PollingWatch>();
}

} // namespace ringlatch
