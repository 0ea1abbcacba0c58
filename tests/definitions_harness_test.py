#!/usr/bin/python3
"""Definitions asked on demand, against the local server: a received item names the
placeholder until its definition arrives, which the client asks for once; a request the
server leaves unanswered is asked again after the next local spawn.

Usage: definitions_harness_test.py PATH_TO_LOGIN_HARNESS SOURCE_DIR ASSETS_DIR
"""
import sys

import world_harness_test as world
from world_harness_test import check

HARNESS, SOURCE, ASSETS = sys.argv[1], sys.argv[2], sys.argv[3]
LEAD = 'chat You receive: \U000F0001'


def asks(log):
    return [line for line in log if line.split()[2:4] == ['game', '60']]


def gift_names_the_placeholder_then_the_bread():
    log, lines, code = world.run('gift=1', 9, ['--assets', ASSETS])
    check(code == 0, 'gift: the harness spawned (exit %d)' % code)
    check(len(asks(log)) == 1 and asks(log)[0].split()[4] == '01000000',
          'two gifts ask for item 1 once: %s' % asks(log))
    sent = [i for i, line in enumerate(log) if line.split()[2:4] == ['sent', '146']]
    check(len(sent) == 1, 'the server answered once: %s' % sent)
    chat = [line for line in lines if line.startswith(LEAD)]
    check(chat == [LEAD + 'Unknown item\uE000', LEAD + 'Bread\uE000'],
          'the first gift shows the placeholder, the second the bread: %s' % chat)


def a_dropped_ask_is_repeated_after_the_next_spawn():
    log, lines, code = world.run('gift=1,drop-asks=1,zone-change=3', 12, ['--assets', ASSETS])
    check(code == 0, 'drop: the harness spawned (exit %d)' % code)
    dropped = [line for line in log if line.split()[2:3] == ['dropped']]
    check(len(dropped) == 1 and dropped[0].split()[3:] == ['60', '1'], 'the first ask was dropped: %s' % dropped)
    spawns = [i for i, line in enumerate(log) if line.split()[2:3] == ['zone-ready']]
    later = [i for i, line in enumerate(log) if line.split()[2:4] == ['game', '60']]
    check(len(spawns) == 2 and len(later) == 2 and later[1] > spawns[1],
          'asked again after the second spawn: spawns %s asks %s' % (spawns, later))
    check(any(line.split()[2:4] == ['sent', '146'] for line in log), 'and answered')
    check(LEAD + 'Bread\uE000' in lines, 'the second gift shows the bread: %s' % [l for l in lines if l.startswith('chat')])


if __name__ == '__main__':
    world.HARNESS, world.SOURCE, world.ASSETS = HARNESS, SOURCE, ASSETS
    gift_names_the_placeholder_then_the_bread()
    a_dropped_ask_is_repeated_after_the_next_spawn()
    print('%d passed, %d failed' % (0 if world.failures else 1, 1 if world.failures else 0))
    sys.exit(1 if world.failures else 0)
