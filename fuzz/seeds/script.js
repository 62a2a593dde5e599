#!/usr/bin/env node
var yield = 1, g = 2; x = yield /g; s = "a/b  c"
function* gen() { yield /a  b/g; for (const x of /c/.exec(s)) ; }
async function f() { await /d/; }
x = a
++b
if (a) /re  x/.test(b)
t = `a ${ {a: `b ${c}`} }  d` / 2
x = {} / 1; {} /e/
class A { static { } *g() { yield /a/ } get [k]() { return a - -b + +c } }
x = 1 <!-- c
--> d
a-- > b; a < !b; 1 .toString(); a ? .5 : 1
