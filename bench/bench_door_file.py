"""The DOOR.SYS the benchmark scripts write: a caller at 2400 bps on COM1 of
the node, an hour left, ANSI graphics, CR LF line ends."""


def write_door_file(path, node=1, name="Ada Lovelace"):
    lines = ["COM1:", "2400", "8", str(node), "2400", "Y", "N", "N", "N", name, "My House",
             "My Phone", "My Bus Phone", "", "999", "1", "01/01/80", "3600", "60", "GR", "24",
             "Y", "1,", "1", "01/01/99", "0"]
    with open(path, "wb") as f:
        f.write("".join(l + "\r\n" for l in lines).encode("cp437"))
