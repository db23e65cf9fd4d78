"""A small reader of Windows PE images (32- and 64-bit): header flags, data
directories, sections, static and delay imports, and resources. Enough for the
checks of the shipped installer; no third-party module needed."""
import struct

DIR_IMPORT, DIR_RESOURCE, DIR_SECURITY, DIR_BASERELOC, DIR_LOAD_CONFIG = 1, 2, 4, 5, 10

DLL_CHARACTERISTICS = {
    0x0020: "HIGH_ENTROPY_VA",
    0x0040: "DYNAMIC_BASE",
    0x0100: "NX_COMPAT",
    0x0400: "NO_SEH",
    0x8000: "TERMINAL_SERVER_AWARE",
}
RT_VERSION, RT_MANIFEST = 16, 24


class PeFile:
    def __init__(self, data):
        self.data = data
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("not a PE image")
        self.machine, sections, _, _, _, opt_size, self.characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        opt = pe + 24
        magic = struct.unpack_from("<H", data, opt)[0]
        self.is_64 = magic == 0x20B
        self.subsystem, self.dll_characteristics = struct.unpack_from("<HH", data, opt + 68)
        os_major, os_minor, _, _, sub_major, sub_minor = struct.unpack_from("<6H", data, opt + 40)
        self.os_version = (os_major, os_minor)
        self.subsystem_version = (sub_major, sub_minor)
        dirs = opt + (112 if self.is_64 else 96)
        count = struct.unpack_from("<I", data, dirs - 4)[0]
        self.directories = [struct.unpack_from("<II", data, dirs + 8 * i) for i in range(count)]
        self.sections = []
        table = opt + opt_size
        for i in range(sections):
            name, vsize, va, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), va, vsize, raw_ptr,
                                  raw_size))

    def flag_names(self):
        return [name for bit, name in sorted(DLL_CHARACTERISTICS.items())
                if self.dll_characteristics & bit]

    def offset(self, rva):
        for _, va, vsize, raw_ptr, raw_size in self.sections:
            if va <= rva < va + max(vsize, raw_size):
                return raw_ptr + rva - va
        raise ValueError(f"RVA {rva:#x} is in no section")

    def _text(self, rva):
        start = self.offset(rva)
        return self.data[start:self.data.index(b"\0", start)].decode("latin-1")

    def imports(self):
        """DLLs the loader maps before the program runs."""
        rva, size = self.directories[DIR_IMPORT]
        names = []
        if not rva or not size:
            return names
        at = self.offset(rva)
        while self.data[at:at + 20] != b"\0" * 20:
            names.append(self._text(struct.unpack_from("<I", self.data, at + 12)[0]))
            at += 20
        return names

    def dependent_load_flags(self):
        """DependentLoadFlags of the load configuration; None without one, or
        when the structure's own size ends before that field."""
        rva, _ = self.directories[DIR_LOAD_CONFIG]
        if not rva:
            return None
        at = self.offset(rva)
        field = 0x4E if self.is_64 else 0x36
        if struct.unpack_from("<I", self.data, at)[0] < field + 2:
            return None
        return struct.unpack_from("<H", self.data, at + field)[0]

    def has_relocations(self):
        rva, size = self.directories[DIR_BASERELOC]
        return rva != 0 and size > 8

    def resources(self):
        """{(type, name, language): bytes} of the resource tree (ids or names)."""
        rva, size = self.directories[DIR_RESOURCE]
        found = {}
        if not rva:
            return found
        base = self.offset(rva)

        def key(entry_name):
            if entry_name & 0x80000000:
                at = base + (entry_name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, at)[0]
                return self.data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
            return entry_name

        def walk(at, path):
            named, ids = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + ids):
                name, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                if target & 0x80000000:
                    walk(base + (target & 0x7FFFFFFF), path + (key(name),))
                else:
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + target)
                    start = self.offset(data_rva)
                    found[path + (key(name),)] = self.data[start:start + data_size]

        walk(base, ())
        return found

    def resources_of_type(self, resource_type):
        return {k: v for k, v in self.resources().items() if k[0] == resource_type}


def read(path):
    with open(path, "rb") as f:
        return PeFile(f.read())
