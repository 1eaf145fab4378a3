// The decoding threads: started on first use, one fewer than the
// processors (at most three), waiting for the next batch of items.
#include "ramimg/workers.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace quib::ramimg {

namespace {

class Pool {
public:
    Pool()
    {
        // hardware_concurrency may report 0; the clamp turns that into no extra threads. Eight
        // processors give three threads plus the caller.
        const unsigned cpus = std::thread::hardware_concurrency();
        const int extra = std::clamp(int(cpus) - 1, 0, 3);
        for (int i = 0; i < extra; i++) {
            try {
                // If a thread cannot be started, no more are tried, and the pool works with those
                // it has.
                std::thread(&Pool::serve, this, i + 1).detach();
                threads_++;
            } catch (const std::system_error &) {
                break;
            }
        }
    }

    int workers() const { return threads_ + 1; }

    void run(int count, const std::function<void(int, int)> &work)
    {
        // Held for the whole batch, so batches from different threads run one after another.
        std::lock_guard<std::mutex> turn(turn_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            work_ = &work;
            count_ = count;
            next_ = 0;
            done_ = 0;
            // The new generation is what releases the waiting threads in serve.
            generation_++;
        }
        wake_.notify_all();
        // The caller takes items too, as worker 0.
        take(0);
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return done_ == count_ && busy_ == 0; });
        // Cleared under the lock, so a thread that wakes late finds no work and returns from take
        // at once.
        work_ = nullptr;
    }

private:
    // Runs items of the current batch until none is left.
    void take(int worker)
    {
        for (;;) {
            int item;
            const std::function<void(int, int)> *work;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                // Stops when no batch is set or every item has been handed out.
                if (!work_ || next_ >= count_)
                    return;
                item = next_++;
                work = work_;
                busy_++;
            }
            (*work)(item, worker);
            std::lock_guard<std::mutex> lock(mutex_);
            busy_--;
            if (++done_ == count_)
                finished_.notify_all();
        }
    }

    void serve(int worker)
    {
        // The last generation this thread has answered, so that a wake-up with no new batch puts
        // it back to waiting.
        unsigned seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return generation_ != seen; });
                seen = generation_;
            }
            take(worker);
            std::lock_guard<std::mutex> lock(mutex_);
            if (done_ == count_ && busy_ == 0)
                finished_.notify_all();
        }
    }

    int threads_ = 0;
    std::mutex turn_, mutex_;
    std::condition_variable wake_, finished_;
    const std::function<void(int, int)> *work_ = nullptr;
    int count_ = 0, next_ = 0, done_ = 0, busy_ = 0;
    unsigned generation_ = 0;
};

// Never destroyed: its threads wait for work until the process ends.
Pool &pool()
{
    // Allocated and never deleted, so the detached threads never see a destroyed pool.
    static Pool *p = new Pool;
    return *p;
}

}  // namespace

int parallelWorkers()
{
    return pool().workers();
}

void parallelFor(int count, const std::function<void(int, int)> &work)
{
    if (count <= 0)
        return;
    // With one item or no extra threads the items run in order on the caller, as worker 0.
    if (count == 1 || pool().workers() == 1) {
        for (int i = 0; i < count; i++)
            work(i, 0);
        return;
    }
    pool().run(count, work);
}

}  // namespace quib::ramimg
