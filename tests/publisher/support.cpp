/*
 * Gives each test its own throwaway surroundings and a way to drive the publisher from outside.
 * Database holders and child processes own their folders or schemas, and destructors clean these
 * up, so a holder must outlive whatever uses its address or paths. A child writes its output to
 * files in its own folder, and the parent reads them back to get its text and the port it reports.
 * Requests then go to that port on the loopback address, either through an HTTP client or as raw
 * bytes on a socket. The PNG builders write the format by hand on top of zlib.
 */
#include "support.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <pqxx/pqxx>
#include <random>
#include <sstream>
#include <thread>
#include <zlib.h>

#include "publisher/form.hpp"

namespace topbins::publisher::test {

namespace {
// The process id separates test processes running at once, and the counter separates calls within
// one process. The result holds only digits and underscores, so it fits both a folder name and a
// schema name.
std::string random_suffix() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  return std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
         std::to_string(rd() % 1000000);
}
}  // namespace

TempDir::TempDir() {
  path_ = fs::temp_directory_path() / ("topbins-publisher-test-" + random_suffix());
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  // The error_code overload reports failure without throwing, which matters in a destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::string postgres_address() {
  const char* v = std::getenv("TOPBINS_TEST_PG");
  return v ? v : "";
}

PgSchema::PgSchema() : base_(postgres_address()), name_("t_" + random_suffix()) {
  pqxx::connection c(base_);
  pqxx::work tx(c);
  tx.exec("CREATE SCHEMA " + tx.quote_name(name_));
  tx.commit();
  // The base address must be in URI form. With no query yet the option is joined by "?", otherwise
  // by "&". PostgreSQL applies the -c setting at connection start, so unqualified table names
  // resolve inside this schema on each connection made with address_.
  address_ = base_ + (base_.find('?') == std::string::npos ? "?" : "&") +
             "options=" + url_encode("-csearch_path=" + name_);
}

PgSchema::~PgSchema() {
  // An exception leaving a destructor would end the whole test program, so a failed drop is
  // recorded as a test failure instead.
  try {
    pqxx::connection c(base_);
    pqxx::work tx(c);
    tx.exec("DROP SCHEMA " + tx.quote_name(name_) + " CASCADE");
    tx.commit();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "dropping schema " << name_ << ": " << e.what();
  }
}

DbHolder make_db(const std::string& backend) {
  DbHolder h;
  // Any name other than "sqlite" selects PostgreSQL.
  if (backend == "sqlite") {
    h.dir = std::make_unique<TempDir>();
    h.db_value = "sqlite:" + (h.dir->path() / "publisher.db").string();
  } else {
    h.schema = std::make_unique<PgSchema>();
    h.db_value = h.schema->address();
  }
  return h;
}

Reply post_form(int port, const std::string& path, const std::string& body) {
  return post_body(port, path, body, "application/x-www-form-urlencoded");
}

Reply post_body(int port, const std::string& path, const std::string& body,
                const std::string& content_type) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5);
  cli.set_tcp_nodelay(true);
  cli.set_read_timeout(10);
  auto res = cli.Post(path.c_str(), body, content_type.c_str());
  if (!res) return {};
  return {res->status, res->body, res->get_header_value("Content-Type")};
}

Reply get(int port, const std::string& path) {
  httplib::Client cli("127.0.0.1", port);
  cli.set_connection_timeout(5);
  cli.set_tcp_nodelay(true);
  cli.set_read_timeout(10);
  auto res = cli.Get(path.c_str());
  if (!res) return {};
  return {res->status, res->body, res->get_header_value("Content-Type")};
}

namespace {
// True when `got` holds a whole answer: headers and as much body as Content-Length says.
bool whole_answer(const std::string& got) {
  auto end = got.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::size_t length = 0;
  std::string headers = got.substr(0, end);
  // Header names are case-insensitive, so the search runs on a lowercased copy.
  for (auto& c : headers) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  auto at = headers.find("content-length:");
  // 15 is the length of "content-length:"; stoul skips the space after it and stops at the line
  // end. Without that header the length stays 0 and the blank line alone completes the answer.
  // With the blank line found at 40 and a length of 5, 49 bytes are needed.
  if (at != std::string::npos) length = std::stoul(headers.substr(at + 15));
  return got.size() >= end + 4 + length;
}
}  // namespace

std::string raw_exchange(int port, const std::string& raw, std::chrono::milliseconds wait,
                         bool until_closed) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return "";
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return "";
  }
  std::size_t sent = 0;
  while (sent < raw.size()) {
    // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise SIGPIPE and
    // kill the test process. After a failed send the code still goes on to read whatever was
    // answered.
    ssize_t n = ::send(fd, raw.data() + sent, raw.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may close early (oversize bodies)
    sent += static_cast<std::size_t>(n);
  }
  std::string got;
  auto end = std::chrono::steady_clock::now() + wait;
  char buf[4096];
  for (;;) {
    // The time left is worked out anew on each pass, so `wait` bounds the whole read and not each
    // poll. On timeout, error or close, the bytes received so far are returned.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    end - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    got.append(buf, static_cast<std::size_t>(n));
    if (!until_closed && whole_answer(got)) break;
  }
  ::close(fd);
  return got;
}

namespace {
// Writes the most significant byte first, as PNG requires: 1 becomes 00 00 00 01.
void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}
// The length counts only the data, while the checksum covers the type and the data. `type` must
// have four characters.
void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
}
}  // namespace

std::string tiny_png(const std::string& tag) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, 1);
  put32(ihdr, 1);
  // The explicit length keeps the zero bytes, at which a plain literal conversion would stop.
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  chunk(png, "IHDR", ihdr);
  chunk(png, "tEXt", "Comment" + std::string(1, '\0') + tag);
  const std::string raw("\x00\x20\x80\xc0", 4);  // filter byte, one pixel
  // compress takes the buffer's capacity in `size` and writes back the bytes used, hence the
  // resize after it.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size,
           reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()));
  packed.resize(size);
  chunk(png, "IDAT", packed);
  chunk(png, "IEND", "");
  return png;
}

std::string one_colour_png(std::uint32_t width, std::uint32_t height) {
  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  put32(ihdr, width);
  put32(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
  chunk(png, "IHDR", ihdr);

  // For a width of 2 the row has 7 bytes, with pixels at offsets 1 and 4.
  std::string row(1 + std::size_t{width} * 3, '\0');  // filter byte 0, then the pixels
  for (std::size_t x = 0; x < width; ++x) row.replace(1 + 3 * x, 3, "\x20\x80\xc0");
  z_stream z{};
  deflateInit(&z, Z_BEST_COMPRESSION);
  auto pack = [&z](const std::string& in, int flush) {
    // Each call must consume its input and finish its flush in one go, so the buffer gets spare
    // room beyond the bound.
    std::string out(deflateBound(&z, static_cast<uLong>(in.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, flush);
    out.resize(out.size() - z.avail_out);
    return out;
  };
  // After a full flush the packer refers to nothing before it: the second row's bytes stand for
  // every later row too.
  std::string data = pack(row, Z_FULL_FLUSH);
  // The first packed row also carries the zlib stream header, so it cannot be repeated; the second
  // can. A height of 3 gives the first row followed by two copies of the second.
  const std::string same_row = height > 1 ? pack(row, Z_FULL_FLUSH) : std::string();
  for (std::uint32_t y = 1; y < height; ++y) data += same_row;
  std::string end = pack("", Z_FINISH);  // the last block, then the checksum of two rows at most
  deflateEnd(&z);
  // Cuts off the checksum deflate wrote, since it covers only the rows actually packed.
  end.resize(end.size() - 4);
  const uLong row_sum = adler32(adler32(0L, nullptr, 0), reinterpret_cast<const Bytef*>(row.data()),
                                static_cast<uInt>(row.size()));
  uLong sum = adler32(0L, nullptr, 0);
  // Builds the Adler-32 of all rows from one row's sum and length, without going over the repeated
  // bytes. A decoder checks it against the unpacked data, so it must count exactly `height` rows.
  for (std::uint32_t y = 0; y < height; ++y)
    sum = adler32_combine(sum, row_sum, static_cast<z_off_t>(row.size()));
  data += end;
  put32(data, static_cast<std::uint32_t>(sum));
  chunk(png, "IDAT", data);
  chunk(png, "IEND", "");
  return png;
}

std::size_t resident_bytes() {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    // The kernel gives this value in kB: 2048 becomes 2097152 bytes. Without such a line the
    // result is 0.
    if (line.rfind("VmRSS:", 0) == 0)
      return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
  }
  return 0;
}

std::string binary_path() { return TOPBINS_PUBLISHER_BINARY; }
fs::path sample_assets() { return TOPBINS_PUBLISHER_ASSETS; }

// A file that cannot be opened reads as an empty string, so a child's output can be asked for
// before the child has created it.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Child::Child(const std::vector<std::string>& args, void (*before_exec)()) {
  std::vector<std::string> all{binary_path()};
  all.insert(all.end(), args.begin(), args.end());
  // These pointers refer into `all`, which must not change from here on. Arguments and paths are
  // prepared before the fork because allocating in the child could deadlock if another thread held
  // the heap lock.
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string out = (dir_.path() / "out").string(), err = (dir_.path() / "err").string();
  pid_ = ::fork();
  if (pid_ == 0) {
    int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int n = ::open("/dev/null", O_RDONLY);
    ::dup2(n, 0);
    ::dup2(o, 1);
    ::dup2(e, 2);
    // Runs after the redirections, so anything it writes to the standard streams lands in the
    // files. If execv then fails, the child ends with 127 through _exit, skipping the exit
    // handlers copied from the parent.
    if (before_exec) before_exec();
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

Child::~Child() {
  // Once reaped, the pid may belong to another process and must not be signalled. The waitpid here
  // avoids a zombie, and dir_ is removed only after this body, when the child is gone.
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

void Child::signal(int sig) {
  if (pid_ > 0 && !reaped_) ::kill(pid_, sig);
}

std::optional<int> Child::wait_exit(std::chrono::milliseconds wait) {
  // The status is handed out once; later calls return nullopt even though the child has ended.
  if (reaped_) return std::nullopt;
  auto end = std::chrono::steady_clock::now() + wait;
  for (;;) {
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      reaped_ = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      // Follows the shell's convention: a child killed by SIGKILL (9) gives 137.
      return 128 + WTERMSIG(status);
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Child::out() const { return read_file(dir_.path() / "out"); }
std::string Child::err() const { return read_file(dir_.path() / "err"); }

RunResult run_binary(const std::vector<std::string>& args) {
  Child child(args);
  RunResult r;
  auto status = child.wait_exit(std::chrono::seconds(60));
  // After 60 seconds without an exit the status is -1, and the child is killed when `child` goes
  // out of scope. Output is read before that, as its folder disappears too.
  r.status = status ? *status : -1;
  r.out = child.out();
  r.err = child.err();
  return r;
}

int Child::listening_port(std::chrono::milliseconds wait) const {
  int port = 0;
  eventually(
      [&] {
        const std::string text = err(), mark = "listening on 127.0.0.1:";
        auto at = text.find(mark);
        // atoi stops at the first non-digit and gives 0 when no digits follow the mark yet, so
        // polling continues with a fresh read of the file.
        if (at != std::string::npos) port = std::atoi(text.c_str() + at + mark.size());
        return port > 0;
      },
      wait);
  return port;
}

}  // namespace topbins::publisher::test
