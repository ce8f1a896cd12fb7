// zanto-pack: the authors' archive tool. It makes, inspects and checks the
// magazine archive, and shows how the viewer's parser reads a document.
//
//   zanto-pack create [--keep-bytes] ARCHIVE PATH...
//   zanto-pack list ARCHIVE
//   zanto-pack extract ARCHIVE DIR
//   zanto-pack verify ARCHIVE
//   zanto-pack parse NAME [ARCHIVE]
//   zanto-pack check ARCHIVE          (tools/pack_check.cpp)
//   zanto-pack new DIR [OPTION...]    (tools/pack_new.cpp)
//
// Exit status: 0 success, 1 failure, 2 usage error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/codepage.h"
#include "common/strings.h"
#include "markup/markup.h"
#include "tools/pack_new.h"
#include "vdisk/archive_write.h"
#include "vdisk/vdisk.h"

namespace fs = std::filesystem;

// The `check` command lives in its own file; it gets the arguments from the
// command's name on (argv[0] is "check") and returns the exit status.
int pack_check(int argc, char** argv);

namespace {

const char* const tool_help =
    "Usage: zanto-pack COMMAND ARGUMENTS...\n"
    "Makes and inspects the magazine archive (zanto.res).\n"
    "\n"
    "Commands:\n"
    "  create [--keep-bytes] ARCHIVE PATH...\n"
    "                           pack files and the files of folders into ARCHIVE,\n"
    "                           documents written in UTF-8 converted to code page 1250\n"
    "  list ARCHIVE             print the members: size, offset, name\n"
    "  extract ARCHIVE DIR      write every member into DIR\n"
    "  verify ARCHIVE           test that the viewer would mount ARCHIVE\n"
    "  parse NAME [ARCHIVE]     print the nodes the viewer's parser makes of NAME\n"
    "  check ARCHIVE            check the magazine in ARCHIVE\n"
    "  new DIR [OPTION...]      write the source of a small new issue into DIR\n"
    "\n"
    "'zanto-pack COMMAND --help' describes one command.\n"
    "Exit status: 0 success, 1 failure, 2 usage error.\n";

const char* const create_help =
    "Usage: zanto-pack create [--keep-bytes] ARCHIVE PATH...\n"
    "Writes a new archive ARCHIVE holding the given files.\n"
    "\n"
    "The viewer reads documents and screen definitions in code page 1250. A file\n"
    "whose name holds .zml, .hdp or .sdl (in any case) that is well-formed UTF-8\n"
    "with at least one character outside ASCII is converted to code page 1250 as\n"
    "it is packed, a byte order mark at its start dropped, and a line on standard\n"
    "output says so: \"FILE: converted from UTF-8 to code page 1250\". Any other\n"
    "file is packed as it is (ASCII and code page 1250, 852 or Mazovia texts\n"
    "among them). A character code page 1250 has no byte for refuses the whole\n"
    "archive, one line on standard error for each (up to 20 a file):\n"
    "  FILE:LINE:COLUMN: error: code page 1250 has no U+2192 (\xe2\x86\x92)\n"
    "with LINE and COLUMN counted from 1, COLUMN in characters. So is U+02D9\n"
    "(\xcb\x99), which would be byte 0xFF, where the viewer ends a word.\n"
    "--keep-bytes packs every file as it is, without converting.\n"
    "\n"
    "Each PATH is a file, stored under its base name, or a folder, whose regular\n"
    "files directly inside it (not in subfolders) are stored under their names in\n"
    "byte order of the names. Members are stored in the order of the PATHs. The\n"
    "archive being written is never packed into itself.\n"
    "\n"
    "Refuses, writing nothing, when a name is 256 bytes or longer, when two names\n"
    "are equal without regard to ASCII case, when a file cannot be read, when a\n"
    "document holds a character code page 1250 cannot, or when the members hold\n"
    "more than 4 GiB. Warns when a member can never be opened because an earlier\n"
    "name starts with its name (the viewer looks names up by prefix, without\n"
    "regard to case, first match wins).\n"
    "\n"
    "The archive is written to a temporary file beside ARCHIVE and renamed over\n"
    "it, so an existing ARCHIVE is replaced whole or left as it was.\n"
    "Then prints one line: the archive, its member count and its data size.\n";

const char* const list_help =
    "Usage: zanto-pack list ARCHIVE\n"
    "Prints one line per member in directory order: its size in bytes, its\n"
    "offset counted from the start of the data area, and its name, separated by\n"
    "tabs. Fails (exit 1) when the archive does not mount; see verify.\n";

const char* const extract_help =
    "Usage: zanto-pack extract ARCHIVE DIR\n"
    "Writes every member into the folder DIR (made when missing) under its name,\n"
    "replacing files of the same name. A member whose name is empty, is \".\" or\n"
    "\"..\", or holds '/' or '\\' is not written: it is reported on standard error,\n"
    "the other members are written, and the exit status is 1. Nothing is written\n"
    "outside DIR. Fails when the archive does not mount; see verify.\n";

const char* const verify_help =
    "Usage: zanto-pack verify ARCHIVE\n"
    "Exit status 0 when the viewer would mount ARCHIVE, with one line on standard\n"
    "output: member count, data size and checksum. Otherwise exit status 1 and the\n"
    "reason on standard error: the file is missing, the header is short, the\n"
    "signature is wrong, the directory is short, a member lies outside the data\n"
    "area, the data area runs past the stored checksum, or the checksum does not\n"
    "match (with the stored and the computed value in hexadecimal).\n";

const char* const parse_help =
    "Usage: zanto-pack parse NAME [ARCHIVE]\n"
    "Parses NAME exactly as the viewer does and prints the node list. With\n"
    "ARCHIVE, the archive is mounted first, so NAME is looked up among its\n"
    "members (without regard to case, the first member whose name starts with\n"
    "NAME) and any other name is read from the file system.\n"
    "\n"
    "One line per node: a letter for its kind (W word of running text, L line of\n"
    "preformatted text, O opening tag, C closing tag), then sa= and lb= with the\n"
    "node's space_after and line_break, then its text in double quotes. Under a\n"
    "tag, one line per attribute: two spaces, A, the name in quotes and, unless\n"
    "the attribute has no value, \" = \" and the value in quotes. In quotes a byte\n"
    "0x20 to 0x7E stands as itself except '\"' and '\\' (written \\\" and \\\\);\n"
    "every other byte is written \\x and two lower-case hexadecimal digits.\n"
    "Example, for <P ALIGN=left>Hi there read from the file system:\n"
    "  O sa=0 lb=0 \"P\"\n"
    "    A \"ALIGN\" = \"left\"\n"
    "  W sa=1 lb=0 \"Hi\"\n"
    "  W sa=0 lb=0 \"there\"\n";

int usage_error(const char* command, const char* message, const char* help) {
    std::fprintf(stderr, "zanto-pack: %s%s%s\n", command ? command : "", command ? ": " : "", message);
    std::fputs(help, stderr);
    return 2;
}

bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

int fail(const char* command, const std::string& message) {
    std::fprintf(stderr, "zanto-pack: %s: %s\n", command, message.c_str());
    return 1;
}

std::string mount_failure(const char* path, const MountReport& r) {
    std::string s = std::string(path) + ": ";
    char buf[160];
    switch (r.status) {
    case MOUNT_MISSING:
        return s + "missing (cannot open the file)";
    case MOUNT_SHORT_HEADER:
        std::snprintf(buf, sizeof buf, "short header (%llu bytes, the header takes 24)",
                      (unsigned long long)r.file_size);
        return s + buf;
    case MOUNT_BAD_SIGNATURE:
        return s + "wrong signature (not an archive)";
    case MOUNT_SHORT_DIRECTORY:
        std::snprintf(buf, sizeof buf, "short directory (%u entries do not fit in %llu bytes)", r.entry_count,
                      (unsigned long long)r.file_size);
        return s + buf;
    case MOUNT_MEMBER_OUTSIDE:
        std::snprintf(buf, sizeof buf, "member %d lies outside the data area (%llu bytes)", r.bad_entry,
                      (unsigned long long)r.data_size);
        return s + buf;
    case MOUNT_TRUNCATED:
        std::snprintf(buf, sizeof buf, "the data area (%llu bytes) runs past the stored checksum (file cut short?)",
                      (unsigned long long)r.data_size);
        return s + buf;
    case MOUNT_CRC_MISMATCH:
        std::snprintf(buf, sizeof buf, "checksum mismatch: stored %08x, computed %08x", r.stored_crc,
                      r.computed_crc);
        return s + buf;
    default:
        return s + vdisk_status_text(r.status);
    }
}

bool mount_or_say(const char* command, const char* path) {
    MountReport r;
    if (vdisk_mount_report(path, &r)) return true;
    fail(command, mount_failure(path, r));
    return false;
}

// A name with its ASCII letters in upper case: two names are the same member
// name when these are equal.
std::string folded(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return name;
}

bool read_file(const fs::path& path, std::string& out, std::string& error) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    out.clear();
    char buf[65536];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    bool ok = !std::ferror(f);
    if (!ok) error = std::strerror(errno);
    std::fclose(f);
    return ok;
}

// Writes all of `bytes` to `fd`; false (errno set) when a write fails.
bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

// Writes `bytes` to `path` through a temporary file in the same folder and a
// rename, so `path` is replaced whole or not at all. The rename also replaces
// a symbolic link called `path` instead of writing where it points.
// `sync` false leaves flushing to the caller (extract flushes the whole
// folder once at the end instead of once a member).
bool write_atomically(const fs::path& path, const std::string& bytes, std::string& error, bool sync = true) {
    fs::path folder = path.parent_path();
    // A short temporary name: the final name may already be as long as a
    // file name can be.
    std::string templ = (folder / ".zanto-pack-XXXXXX").string();
    int fd = mkstemp(templ.data());
    if (fd < 0) {
        error = std::string("cannot create a file beside it: ") + std::strerror(errno);
        return false;
    }
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    bool ok = write_all(fd, bytes) && (!sync || fsync(fd) == 0);
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (ok && std::rename(templ.c_str(), path.c_str()) != 0) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) ::unlink(templ.c_str());
    return ok;
}

// Writes a member that extract finds no file for: created new beside
// nothing (O_EXCL, so a name that appears meanwhile, or a symbolic link, is
// never written through), half a file removed again on failure. Unpacking
// into a new folder does one creation a member instead of a temporary file,
// a mode change and a rename. False with `exists` set when a file of that
// name is there: the caller replaces it whole the atomic way.
bool write_new_file(const fs::path& path, const std::string& bytes, std::string& error, bool& exists) {
    exists = false;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        exists = errno == EEXIST;
        error = std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, bytes);
    if (!ok) error = std::strerror(errno);
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok) ::unlink(path.c_str());
    return ok;
}

struct Source {
    std::string name;
    fs::path path;
};

// The members the viewer parses as markup: documents (the link dispatcher
// takes a target holding ".zml" or ".hdp" for one) and screen definitions.
// Names are looked up without regard to case, so the test is too.
bool markup_member(const std::string& name) {
    return find_substring_ci(".zml", name.c_str()) >= 0 || find_substring_ci(".hdp", name.c_str()) >= 0 ||
           find_substring_ci(".sdl", name.c_str()) >= 0;
}

// A UTF-8 document as the viewer reads it, in code page 1250. False, with
// one line on standard error per character that has no place there, when
// the document cannot be converted; `bytes` is then left as it was.
bool convert_utf8_document(const fs::path& path, std::string& bytes) {
    std::vector<Unconvertible> bad;
    std::string converted = utf8_to_cp1250(bytes, bad);
    // U+02D9 is byte 0xFF in code page 1250, which the parser takes for the
    // end of the text: a word would break there.
    for (size_t at = bytes.find("\xCB\x99"); at != std::string::npos; at = bytes.find("\xCB\x99", at + 2))
        bad.push_back({at, 0x2D9});
    if (bad.empty()) {
        bytes = std::move(converted);
        return true;
    }
    std::sort(bad.begin(), bad.end(), [](const Unconvertible& a, const Unconvertible& b) { return a.offset < b.offset; });
    const size_t shown = 20;
    LineStarts lines = line_starts(bytes);
    std::string file = escape_controls(path.string());
    for (size_t k = 0; k < bad.size() && k < shown; ++k) {
        TextPlace place = text_place(lines, bytes, bad[k].offset);
        std::string what = unicode_name(bad[k].code_point);
        std::fprintf(stderr, "%s:%d:%d: error: %s\n", file.c_str(), place.line, place.column,
                     bad[k].code_point == 0x2D9
                         ? (what + " is byte 0xFF in code page 1250, where the viewer ends a word").c_str()
                         : ("code page 1250 has no " + what).c_str());
    }
    if (bad.size() > shown)
        std::fprintf(stderr, "%s: error: %zu more characters code page 1250 cannot hold\n", file.c_str(),
                     bad.size() - shown);
    return false;
}

int cmd_create(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(create_help, stdout), 0;
    bool keep_bytes = false;
    int first = 1;
    if (argc > 1 && !std::strcmp(argv[1], "--keep-bytes")) keep_bytes = true, first = 2;
    if (argc - first < 2) return usage_error("create", "needs an archive and at least one path", create_help);
    const char* archive = argv[first];
    std::error_code ec;

    std::vector<Source> sources;
    for (int i = first + 1; i < argc; ++i) {
        fs::path p = argv[i];
        fs::file_status st = fs::status(p, ec);
        if (fs::is_directory(st)) {
            // The same files in the same order as the viewer's --source
            // mounts of the folder.
            std::vector<FolderFile> files;
            std::string error;
            if (!vdisk_folder_files(argv[i], files, error)) return fail("create", error);
            for (const FolderFile& f : files) sources.push_back({f.name, f.path});
        } else if (fs::is_regular_file(st)) {
            sources.push_back({p.filename().string(), p});
        } else {
            return fail("create", std::string(argv[i]) + ": cannot read it (" +
                                      (fs::exists(st) ? "not a file or folder" : "no such file or folder") + ")");
        }
    }

    // Packing a folder that holds the archive must not pack the old archive.
    std::vector<ArchiveMember> members;
    std::unordered_map<std::string, std::string> taken;  // folded name -> the name as given
    std::vector<std::string> converted;                  // the files converted from UTF-8
    bool unconvertible = false;
    for (const Source& s : sources) {
        if (fs::exists(archive, ec) && fs::equivalent(s.path, archive, ec)) continue;
        if (s.name.size() >= 256)
            return fail("create", s.path.string() + ": the name is " + std::to_string(s.name.size()) +
                                      " bytes long; a member name has at most 255");
        auto [earlier, fresh] = taken.emplace(folded(s.name), s.name);
        if (!fresh)
            return fail("create", "two members named \"" + escape_controls(earlier->second) + "\" and \"" +
                                      escape_controls(s.name) + "\" (names are equal without regard to case)");
        ArchiveMember m;
        m.name = s.name;
        std::string error;
        if (!read_file(s.path, m.bytes, error)) return fail("create", s.path.string() + ": cannot read it: " + error);
        if (!keep_bytes && markup_member(s.name) && utf8_kind(m.bytes) == Utf8Kind::Utf8) {
            if (convert_utf8_document(s.path, m.bytes)) converted.push_back(s.path.string());
            else unconvertible = true;
        }
        members.push_back(std::move(m));
    }
    // Every character at fault has been told; nothing is written.
    if (unconvertible)
        return fail("create", std::string(archive) + " not written: documents hold characters code page 1250 "
                                                      "cannot (see above)");
    // A name opens the first member that begins with it: a member whose name
    // an earlier one begins with can never be opened.
    std::vector<std::string> names;
    for (const auto& m : members) names.push_back(m.name);
    NameIndex index;
    name_index_build(index, names);
    for (size_t i = 0; i < members.size(); ++i) {
        const int j = name_index_find(index, members[i].name.c_str());
        if (j >= 0 && size_t(j) < i)
            std::fprintf(stderr,
                         "zanto-pack: create: warning: member \"%s\" can never be opened: the earlier member "
                         "\"%s\" starts with its name\n",
                         escape_controls(members[i].name).c_str(), escape_controls(members[j].name).c_str());
    }

    std::string image = archive_image(members);
    if (image.empty()) return fail("create", "the members hold more than 4 GiB; an archive cannot");
    std::string error;
    if (!write_atomically(archive, image, error)) return fail("create", std::string(archive) + ": " + error);
    for (const std::string& file : converted)
        std::printf("%s: converted from UTF-8 to code page 1250\n", escape_controls(file).c_str());
    unsigned long long data = image.size() - ARCHIVE_HEADER_SIZE - members.size() * ARCHIVE_ENTRY_SIZE - 4;
    std::printf("%s: %zu members, %llu bytes of data\n", archive, members.size(), data);
    return 0;
}

int cmd_list(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(list_help, stdout), 0;
    if (argc != 2) return usage_error("list", "needs exactly one archive", list_help);
    if (!mount_or_say("list", argv[1])) return 1;
    for (int i = 0; i < vdisk_entry_count(); ++i) {
        const DirectoryEntry* e = vdisk_entry(i);
        std::printf("%u\t%u\t%s\n", e->size, e->offset, escape_controls(e->name).c_str());
    }
    vdisk_unmount();
    return 0;
}

bool safe_member_name(const char* name) {
    if (!*name || !std::strcmp(name, ".") || !std::strcmp(name, "..")) return false;
    return !std::strpbrk(name, "/\\");
}

int cmd_extract(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(extract_help, stdout), 0;
    if (argc != 3) return usage_error("extract", "needs an archive and a folder", extract_help);
    if (!mount_or_say("extract", argv[1])) return 1;
    fs::path dir = argv[2];
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (!fs::is_directory(dir, ec)) {
        vdisk_unmount();
        return fail("extract", std::string(argv[2]) + ": not a folder and cannot be made");
    }
    int status = 0;
    for (int i = 0; i < vdisk_entry_count(); ++i) {
        const DirectoryEntry* e = vdisk_entry(i);
        if (!safe_member_name(e->name)) {
            fail("extract", "member " + std::to_string(i) + " not written: its name " +
                                markup_quote(e->name) + " is not a plain file name");
            status = 1;
            continue;
        }
        std::string bytes((const char*)vdisk_member_data(i), e->size);
        std::string error;
        bool exists = false;
        if (!write_new_file(dir / e->name, bytes, error, exists) &&
            (!exists || !write_atomically(dir / e->name, bytes, error, false))) {
            fail("extract", escape_controls((dir / e->name).string()) + ": " + error);
            status = 1;
        }
    }
    vdisk_unmount();
    // One flush of the folder's file system for all the members: a flush a
    // member made extracting a large archive take minutes.
    int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || syncfs(folder) != 0) {
        fail("extract", std::string(argv[2]) + ": cannot flush it to disk: " + std::strerror(errno));
        status = 1;
    }
    if (folder >= 0) ::close(folder);
    return status;
}

int cmd_verify(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(verify_help, stdout), 0;
    if (argc != 2) return usage_error("verify", "needs exactly one archive", verify_help);
    MountReport r;
    if (!vdisk_check_report(argv[1], &r)) return fail("verify", mount_failure(argv[1], r));
    std::printf("%s: ok, %u members, %llu bytes of data, checksum %08x\n", argv[1], r.entry_count,
                (unsigned long long)r.data_size, r.computed_crc);
    return 0;
}

int cmd_parse(int argc, char** argv) {
    if (wants_help(argc, argv)) return std::fputs(parse_help, stdout), 0;
    if (argc != 2 && argc != 3) return usage_error("parse", "needs a name and at most one archive", parse_help);
    if (argc == 3 && !mount_or_say("parse", argv[2])) return 1;
    // The nodes are printed as the parse makes them: a file of any size
    // takes a few kilobytes, not its whole node list.
    std::string out;
    auto print = [](const MarkupNode* node, void* context) {
        std::string& out = *static_cast<std::string*>(context);
        markup_dump_node(node, out);
        if (out.size() >= 64 * 1024) {
            std::fwrite(out.data(), 1, out.size(), stdout);
            out.clear();
        }
        return false;
    };
    const int ok = markup_parse_each(argv[1], print, &out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    vdisk_unmount();
    if (!ok) return fail("parse", std::string(argv[1]) + ": cannot open it");
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return fail("parse", std::string("cannot write the nodes: ") + std::strerror(errno));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage_error(nullptr, "no command given", tool_help);
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") return std::fputs(tool_help, stdout), 0;
    int n = argc - 1;
    char** args = argv + 1;
    if (command == "create") return cmd_create(n, args);
    if (command == "list") return cmd_list(n, args);
    if (command == "extract") return cmd_extract(n, args);
    if (command == "verify") return cmd_verify(n, args);
    if (command == "parse") return cmd_parse(n, args);
    if (command == "check") return pack_check(n, args);
    if (command == "new") return pack_new(n, args);
    return usage_error(nullptr, ("unknown command \"" + command + "\"").c_str(), tool_help);
}
