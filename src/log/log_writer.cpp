#include "log/log_writer.h"

#include "log/log_append.h"
#include "log/log_line.h"
#include "platform/thread_name.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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
    // without one goes as it is, and its next piece follows it unbroken.
    constexpr std::size_t longest_held_output = 64 * 1024;

    using Clock = std::chrono::steady_clock;

    struct Entry {
        fs::path path;
        std::string bytes; // empty: only a mark for flush_log_writes
        std::uint64_t ticket = 0;
    };

    // What an output wrote last, beyond its budget, is kept up to this
    // much: should its end follow, these are its last words (what an engine
    // says as it stops), and they are written however much came before.
    constexpr std::size_t last_refused_kept = 64 * 1024;

    struct RefusedPiece {
        std::string bytes;
        bool starts_line = false;
    };

    struct Output {
        fs::path path;
        platform::UniqueFd fd;
        std::string held; // the start of a line not yet ended
        bool mid_line = false;     // its last piece in the file ended inside a line
        bool line_refused = false; // the start of its current line was left out
        bool at_line_start = true; // its last byte, written or not, ended a line
        // The pieces left out since the last one written, newest last; not
        // counted as left out until they drop out of here.
        std::deque<RefusedPiece> refused;
        std::size_t refused_bytes = 0;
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

        void set_budget(EngineOutputBudget budget)
        {
            std::lock_guard lock(mutex_);
            budget_ = budget;
            tokens_ = static_cast<double>(budget.burst);
            refilled_at_ = Clock::now();
            engine_paused_ = false;
        }

        // The fatal path: nothing here allocates or waits for long. Lines
        // the writer has not yet taken are written by the caller, in order,
        // after the one it is writing now.
        void drain_now() noexcept
        {
            bool locked = false;
            for (int attempt = 0; attempt < 200 && !(locked = mutex_.try_lock()); ++attempt)
                pause_briefly();
            if (!locked)
                return; // the dying thread holds it: nothing can be done safely
            for (int attempt = 0; attempt < 200 && writing_.load(); ++attempt)
                pause_briefly();
            for (const auto& entry : queue_)
                append_raw(entry.path.c_str(), entry.bytes);
            // Left locked: the program is ending, and no other line may
            // slip in after these.
        }

        bool forward(const fs::path& path, platform::UniqueFd& output)
        {
            std::lock_guard lock(mutex_);
            if (!start())
                return false;
            int flags = ::fcntl(output.get(), F_GETFL);
            if (flags < 0 || ::fcntl(output.get(), F_SETFL, flags | O_NONBLOCK) != 0)
                return false;
            Output arrived;
            arrived.path = path;
            arrived.fd = std::move(output);
            arriving_.push_back(std::move(arrived));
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

        static void pause_briefly()
        {
            timespec step { 0, 5'000'000 };
            ::nanosleep(&step, nullptr);
        }

        // One line straight to the file, on a line of its own: no
        // allocation, for the fatal path.
        static void append_raw(const char* path, const std::string& bytes)
        {
            if (bytes.empty())
                return;
            int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
            if (fd < 0)
                return;
            struct stat info {};
            char last = '\n';
            if (::fstat(fd, &info) == 0 && info.st_size > 0 && ::pread(fd, &last, 1, info.st_size - 1) == 1 && last != '\n')
                (void)!::write(fd, "\n", 1);
            (void)!::write(fd, bytes.data(), bytes.size());
            ::close(fd);
        }

        // Tokens for engine output: the budget's burst, refilled at its rate.
        void refill()
        {
            std::lock_guard lock(mutex_);
            auto now = Clock::now();
            double seconds = std::chrono::duration<double>(now - refilled_at_).count();
            refilled_at_ = now;
            tokens_ = std::min(static_cast<double>(budget_.burst), tokens_ + seconds * static_cast<double>(budget_.per_second));
        }

        // Once the budget has run out, output is left out until a good part
        // of it has come back, so that a flood ends in one count, not in a
        // count between every pair of lines that trickle through.
        bool take_tokens(std::size_t bytes)
        {
            std::lock_guard lock(mutex_);
            if (engine_paused_ && tokens_ < static_cast<double>(std::min(budget_.resume_at, budget_.burst)))
                return false;
            engine_paused_ = tokens_ < static_cast<double>(bytes);
            if (engine_paused_)
                return false;
            tokens_ -= static_cast<double>(bytes);
            return true;
        }

        void write_engine_left_out()
        {
            if (engine_left_out_ == 0)
                return;
            append_to_log(engine_left_out_path_,
                format_log_line("left out: " + std::to_string(engine_left_out_) + " bytes of engine output"));
            engine_left_out_ = 0;
        }

        void run() noexcept
        {
            platform::name_this_thread("log writer");
            for (;;) {
                std::vector<pollfd> fds { pollfd { wake_fd_.get(), POLLIN, 0 } };
                for (auto& output : outputs_)
                    fds.push_back(pollfd { output.fd.get(), POLLIN, 0 });
                if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                eventfd_t ignored = 0;
                (void)::eventfd_read(wake_fd_.get(), &ignored);
                std::uint64_t queued_before_reading = 0;
                {
                    std::lock_guard lock(mutex_);
                    outputs_.splice(outputs_.end(), arriving_);
                    queued_before_reading = last_ticket_;
                }
                // Whatever the outputs hold goes before the lines queued
                // meanwhile, so a flush also covers what they held. A line
                // queued while they were read may follow output that was
                // not there yet when its output was read: it waits for the
                // next turn, which its wake brings at once.
                read_outputs();
                write_queue(queued_before_reading);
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
        // when no line end comes. At its end, the last pieces left out follow
        // the count of the rest.
        void pass_on(Output& output, bool ended)
        {
            std::size_t cut = output.held.rfind('\n');
            if (ended || output.held.size() > longest_held_output)
                cut = output.held.size();
            else if (cut == std::string::npos)
                return;
            else
                ++cut;
            write_engine_bytes(output, std::string_view(output.held).substr(0, cut));
            output.held.erase(0, cut);
            if (!ended)
                return;
            write_engine_left_out();
            for (const auto& piece : output.refused)
                append_to_log(output.path, piece.bytes, piece.starts_line);
            output.refused.clear();
            output.refused_bytes = 0;
        }

        // Keeps a piece left out as one of the output's possible last
        // words; the oldest make room, whole lines at a time, and count as
        // left out.
        void keep_refused(Output& output, std::string_view bytes, bool starts_line)
        {
            output.refused.push_back(RefusedPiece { std::string(bytes), starts_line });
            output.refused_bytes += bytes.size();
            engine_left_out_path_ = output.path;
            while (!output.refused.empty()
                && (output.refused_bytes > last_refused_kept || !output.refused.front().starts_line)) {
                engine_left_out_ += output.refused.front().bytes.size();
                output.refused_bytes -= output.refused.front().bytes.size();
                output.refused.pop_front();
            }
        }

        // Bytes written after pieces left out: those were not the last words.
        void count_refused(Output& output)
        {
            engine_left_out_ += output.refused_bytes;
            output.refused.clear();
            output.refused_bytes = 0;
        }

        // Engine output within its budget, line by line: a line that does
        // not fit is left out whole (from where it stopped fitting), and
        // counted; the count is written before the next bytes that fit.
        void write_engine_bytes(Output& output, std::string_view piece)
        {
            refill();
            std::size_t span = 0; // start of the bytes admitted and not yet written
            auto write_span = [&](std::size_t end) {
                if (end <= span)
                    return;
                count_refused(output);
                write_engine_left_out();
                // A piece that continues the line before it joins it as it is.
                append_to_log(output.path, piece.substr(span, end - span), !output.mid_line);
                output.mid_line = piece[end - 1] != '\n';
            };
            for (std::size_t at = 0; at < piece.size();) {
                std::size_t line_end = piece.find('\n', at);
                std::size_t end = line_end == std::string_view::npos ? piece.size() : line_end + 1;
                bool admitted = !output.line_refused && take_tokens(end - at);
                if (!admitted) {
                    write_span(at);
                    span = end;
                    keep_refused(output, piece.substr(at, end - at), at > 0 || output.at_line_start);
                }
                output.line_refused = !admitted && line_end == std::string_view::npos;
                at = end;
            }
            write_span(piece.size());
            if (!piece.empty())
                output.at_line_start = piece.back() == '\n';
        }

        // One entry at a time, each left in the queue until it is taken, so
        // that a fatal end finds every line not yet written there. Only the
        // entries up to `last` are written now.
        void write_queue(std::uint64_t last)
        {
            for (;;) {
                Entry entry;
                {
                    std::lock_guard lock(mutex_);
                    if (queue_.empty() || queue_.front().ticket > last)
                        break;
                    entry = std::move(queue_.front());
                    queue_.pop_front();
                    queued_bytes_ -= entry.bytes.size();
                    writing_ = true;
                }
                if (entry.bytes.empty())
                    write_engine_left_out(); // a flush covers the count too
                else
                    append_to_log(entry.path, entry.bytes);
                writing_ = false;
                std::lock_guard lock(mutex_);
                written_ticket_ = std::max(written_ticket_, entry.ticket);
                written_.notify_all();
            }
            std::size_t left_out = 0;
            fs::path left_out_path;
            {
                std::lock_guard lock(mutex_);
                left_out = std::exchange(left_out_, 0);
                left_out_path = left_out_path_;
            }
            if (left_out > 0)
                append_to_log(left_out_path,
                    format_log_line("log: " + std::to_string(left_out) + " lines left out, written faster than the disk took them"));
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
        std::atomic<bool> writing_ { false }; // an entry taken from the queue is being written
        EngineOutputBudget budget_;
        double tokens_ = static_cast<double>(EngineOutputBudget {}.burst);
        Clock::time_point refilled_at_ = Clock::now();
        bool engine_paused_ = false;
        std::size_t engine_left_out_ = 0; // the writer thread's own
        fs::path engine_left_out_path_;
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

void set_engine_output_budget(EngineOutputBudget budget) { writer().set_budget(budget); }

void drain_log_for_fatal_end() noexcept { writer().drain_now(); }

void flush_log_writes()
{
    std::uint64_t ticket = 0;
    if (writer().queue(Entry { {}, {} }, false, &ticket))
        writer().wait_for(ticket);
}

} // namespace kestrum_desktop
