#!/usr/bin/env python3
# Regenerates the Backend table in platform/backend.h and the wrappers in platform/win32.cpp from the
# declarations in platform/win32.h. Run after adding a platform function to win32.h.
import os
os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import re
src=open('platform/win32.h').read()
decls=re.findall(r'^(?:\[\[noreturn\]\] )?([A-Za-z_:0-9<>]+[ *]+)([A-Za-z_0-9]+)\(([^;]*?)\);', src, re.M|re.S)
entries=[]
for ret,name,args in decls:
    if name in ('LOWORD','HIWORD','MAKELONG','RGB','GET_WHEEL_DELTA_WPARAM'): continue
    entries.append((ret.strip(),name,' '.join(args.split())))
out=[f"    {r} (*{n})({a}) = nullptr;" for r,n,a in entries]
hdr=open('platform/backend.h').read()
start=hdr.index('struct Backend {\n')+len('struct Backend {\n'); end=hdr.index('\n};',start)
hdr=hdr[:start]+"\n".join(out)+hdr[end:]
open('platform/backend.h','w').write(hdr)
w=['// Each platform call goes through the backend table.','#include "platform/backend.h"','','namespace win32 {','']
for r,n,a in entries:
    names=[re.search(r'([A-Za-z_0-9]+)$',p.strip()).group(1) for p in a.split(',')] if a.strip() else []
    body=f"platform::backend().{n}({', '.join(names)})"
    if n=='ExitProcess':
        w.append(f"[[noreturn]] {r} {n}({a}) {{\n    {body};\n    __builtin_unreachable();\n}}")
    elif r=='void': w.append(f"{r} {n}({a}) {{ {body}; }}")
    else: w.append(f"{r} {n}({a}) {{ return {body}; }}")
w.append('\n}  // namespace win32\n')
open('platform/win32.cpp','w').write("\n".join(w))
print(len(entries))
