#include "log/log_writer.h"

#include "log/log_append.h"
#include "log/log_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace kestrum_desktop {

namespace {

    // A forwarded output's bytes are written at line ends; a longer run
    // without one goes as it is.
    constexpr std::size_t longest_held_output = 64 * 1024;

    struct Entry {
        fs::path path;
        std::string bytes; // empty: only a mark for flush_log_writes
        std::uint64_t ticket = 0;
    };

    struct Output {
        fs::path path;
        platform::UniqueFd fd;
        std::string held; // the start of a line not yet ended
    };

    class Writer {
    public:
        // False when there is no thread: the caller then writes itself.
        bool queue(Entry entry, bool may_leave_out, std::uint64_t* ticket)
        {
            std::lock_guard lock(mutex_);
            if (!start())
                return false;
            if (may_leave_out && queued_bytes_ + entry.bytes.size() > log_queue_limit) {
                ++left_out_;
                left_out_path_ = entry.path;
                return true;
            }
            entry.ticket = ++last_ticket_;
            if (ticket)
                *ticket = entry.ticket;
            queued_bytes_ += entry.bytes.size();
            queue_.push_back(std::move(entry));
            wake();
            return true;
        }

        void wait_for(std::uint64_t ticket)
        {
            std::unique_lock lock(mutex_);
            written_.wait(lock, [&] { return written_ticket_ >= ticket; });
        }

        bool forward(const fs::path& path, platform::UniqueFd& output)
        {
            std::lock_guard lock(mutex_);
            if (!start())
                return false;
            int flags = ::fcntl(output.get(), F_GETFL);
            if (flags < 0 || ::fcntl(output.get(), F_SETFL, flags | O_NONBLOCK) != 0)
                return false;
            arriving_.push_back(Output { path, std::move(output), {} });
            wake();
            return true;
        }

    private:
        // Under the lock.
        bool start()
        {
            if (started_)
                return true;
            if (failed_)
                return false;
            wake_fd_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            try {
                if (wake_fd_) {
                    std::thread([this]() noexcept { run(); }).detach();
                    started_ = true;
                }
            } catch (...) {
            }
            failed_ = !started_;
            return started_;
        }

        void wake() { (void)!::eventfd_write(wake_fd_.get(), 1); }

        void run() noexcept
        {
            for (;;) {
                std::vector<pollfd> fds { pollfd { wake_fd_.get(), POLLIN, 0 } };
                for (auto& output : outputs_)
                    fds.push_back(pollfd { output.fd.get(), POLLIN, 0 });
                if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                eventfd_t ignored = 0;
                (void)::eventfd_read(wake_fd_.get(), &ignored);
                {
                    std::lock_guard lock(mutex_);
                    outputs_.splice(outputs_.end(), arriving_);
                }
                // Whatever the outputs hold goes before the lines queued
                // meanwhile, so a flush also covers what they held.
                read_outputs();
                write_queue();
            }
        }

        void read_outputs()
        {
            for (auto it = outputs_.begin(); it != outputs_.end();) {
                if (read_output(*it))
                    ++it;
                else
                    it = outputs_.erase(it);
            }
        }

        // Reads what `output` holds now (a bounded amount, so lines queued
        // meanwhile get their turn), passing its lines on as they come so
        // the file is rotated between them; false once it has ended.
        bool read_output(Output& output)
        {
            char buffer[16384];
            for (int round = 0; round < 64; ++round) {
                ssize_t got = ::read(output.fd.get(), buffer, sizeof buffer);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                    pass_on(output, false);
                    return true;
                }
                if (got <= 0) {
                    pass_on(output, true);
                    return false;
                }
                output.held.append(buffer, static_cast<std::size_t>(got));
                pass_on(output, false);
            }
            wake(); // more may be waiting: the next turn comes at once
            return true;
        }

        // Writes the ended lines of `output`, or all it holds at its end or
        // when no line end comes.
        void pass_on(Output& output, bool ended)
        {
            std::size_t cut = output.held.rfind('\n');
            if (ended || output.held.size() > longest_held_output)
                cut = output.held.size();
            else if (cut == std::string::npos)
                return;
            else
                ++cut;
            append_to_log(output.path, std::string_view(output.held).substr(0, cut));
            output.held.erase(0, cut);
        }

        void write_queue()
        {
            std::deque<Entry> taken;
            std::size_t left_out = 0;
            fs::path left_out_path;
            {
                std::lock_guard lock(mutex_);
                taken.swap(queue_);
                queued_bytes_ = 0;
                left_out = std::exchange(left_out_, 0);
                left_out_path = left_out_path_;
            }
            std::uint64_t done = 0;
            for (auto& entry : taken) {
                append_to_log(entry.path, entry.bytes);
                done = entry.ticket;
            }
            if (left_out > 0)
                append_to_log(left_out_path,
                    format_log_line("log: " + std::to_string(left_out) + " lines left out, written faster than the disk took them"));
            if (done) {
                std::lock_guard lock(mutex_);
                written_ticket_ = std::max(written_ticket_, done);
                written_.notify_all();
            }
        }

        std::mutex mutex_;
        std::condition_variable written_;
        std::deque<Entry> queue_;
        std::size_t queued_bytes_ = 0;
        std::size_t left_out_ = 0;
        fs::path left_out_path_;
        std::uint64_t last_ticket_ = 0;
        std::uint64_t written_ticket_ = 0;
        std::list<Output> arriving_;
        std::list<Output> outputs_; // the writer thread's own
        platform::UniqueFd wake_fd_;
        bool started_ = false;
        bool failed_ = false;
    };

    // Lives as long as the process: its thread may write until the very end.
    Writer& writer()
    {
        static Writer* the_writer = new Writer();
        return *the_writer;
    }

} // namespace

void queue_log_line(const fs::path& log_path, std::string line)
{
    if (!writer().queue(Entry { log_path, line }, true, nullptr))
        append_to_log(log_path, line);
}

void write_log_line_now(const fs::path& log_path, std::string line)
{
    std::uint64_t ticket = 0;
    if (!writer().queue(Entry { log_path, line }, false, &ticket))
        append_to_log(log_path, line);
    else
        writer().wait_for(ticket);
}

bool forward_to_log(const fs::path& log_path, platform::UniqueFd& output)
{
    return writer().forward(log_path, output);
}

void flush_log_writes()
{
    std::uint64_t ticket = 0;
    if (writer().queue(Entry { {}, {} }, false, &ticket))
        writer().wait_for(ticket);
}

} // namespace kestrum_desktop
