#!/usr/bin/env python3
"""Writes a generated classification in the XML format the builder reads (the WHO 2019 layout).

Codes and titles are made up from a small word list of our own: the file has the shape of a national
modification many times larger than the WHO one, not its content.

  make-large-xml.py --subcategories N --groups G [--categories C] [--chain D] OUTPUT

N subcategories are spread evenly over C categories (A00 ... Z99; at most 2,600), each category's
subcategories as four-character codes with five- to seven-character codes nested inside them, like
B18.0 and B18.00. G groups hang below 22 chapters; with more groups than categories the groups
nest two deep and most of them hold no category, which makes a large tree over a small list. With
--chain D they nest D deep instead, each group inside the one before.
"""

import argparse
import random
import sys
from xml.sax.saxutils import escape

ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X", "XI", "XII", "XIII", "XIV",
         "XV", "XVI", "XVII", "XVIII", "XIX", "XX", "XXI", "XXII"]

WORDS = ("acut cronic recidivant sever moderat ușor parțial complet secundar primar congenital "
         "dobândit localizat generalizat bilateral unilateral stâng drept superior inferior anterior "
         "posterior tulburare leziune inflamație infecție afecțiune sindrom insuficiență deficiență "
         "malformație fractură luxație arsură intoxicație tumoră chist abces ulcer stenoză ocluzie "
         "hemoragie edem atrofie hipertrofie displazie necroză scleroză fibroză nerv mușchi tendon "
         "articulație os piele ficat rinichi plămân inimă vas stomac intestin ochi ureche creier "
         "măduvă glandă sânge limfă specificat nespecificat altul asociat complicat necomplicat "
         "faza tipul gradul stadiul forma cu fără prin după în al ale de la și sau").split()


def title(rng, low, high):
    words = [rng.choice(WORDS) for _ in range(rng.randint(low, high))]
    text = " ".join(words)
    return text[0].upper() + text[1:]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--subcategories", type=int, required=True)
    parser.add_argument("--groups", type=int, required=True)
    parser.add_argument("--categories", type=int, default=2500)
    parser.add_argument("--chain", type=int, default=0)
    parser.add_argument("output")
    args = parser.parse_args()
    if not 1 <= args.categories <= 2600:
        sys.exit("--categories must be between 1 and 2600")
    if args.chain == 1 or args.chain < 0:
        sys.exit("--chain must be at least 2")
    if args.groups < len(ROMAN):
        sys.exit("--groups must be at least %d" % len(ROMAN))

    rng = random.Random(20190101)  # the same file every time
    categories = ["%s%02d" % (chr(ord("A") + i // 100), i % 100) for i in range(args.categories)]
    # Subcategories per category, spread so that the total is exact.
    base, extra = divmod(args.subcategories, args.categories)
    counts = [base + (1 if i < extra else 0) for i in range(args.categories)]

    # The groups: one level below the chapters while there are fewer groups than categories,
    # otherwise a first level of about sqrt(G) groups with the rest nested below them; with --chain
    # D, chains of D groups each nested in the one before, the categories in the innermost.
    chapters = len(ROMAN)
    if args.chain:
        top = (args.groups + args.chain - 1) // args.chain
    elif args.groups <= args.categories:
        top = args.groups
    else:
        top = max(chapters, int(args.groups ** 0.5))
    if top < chapters:
        sys.exit("too few groups for %d chapters" % chapters)
    nested = args.groups - top
    tops = [[] for _ in range(top)]  # nested groups of each first-level group
    for n in range(nested):
        tops[n // (args.chain - 1) if args.chain else n % top].append(n)
    leaves = []  # (first-level index, nested index or None): where categories may go
    for t in range(top):
        if not tops[t]:
            leaves.append((t, None))
        elif args.chain:
            leaves.append((t, tops[t][-1]))
        else:
            leaves.extend((t, n) for n in tops[t])
    categories_of = {}
    for i in range(len(categories)):
        leaf = leaves[i * len(leaves) // len(categories)]
        categories_of.setdefault(leaf, []).append(i)

    out = open(args.output, "w", encoding="utf-8")
    write = out.write
    write("<icd_10_v2019>\n")

    def write_category(i):
        code = categories[i]
        write('\t\t\t<item type="category">\n\t\t\t\t<name>%s</name>\n'
              "\t\t\t\t<description>%s</description>\n" % (code, escape(title(rng, 2, 6))))
        left = counts[i]
        first = 0
        while left > 0:
            # A four-character code, then up to 39 longer ones nested inside it; the last of the
            # 36 four-character codes takes whatever is left.
            head = "%s.%s" % (code, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[first])
            inner = min(left - 1, 39) if first < 35 else left - 1
            write('\t\t\t\t<item type="subcategory">\n\t\t\t\t\t<name>%s</name>\n'
                  "\t\t\t\t\t<description>%s</description>\n" % (head, escape(title(rng, 3, 9))))
            for k in range(inner):
                write('\t\t\t\t\t<item type="subcategory">\n\t\t\t\t\t\t<name>%s%02d</name>\n'
                      "\t\t\t\t\t\t<description>%s</description>\n\t\t\t\t\t</item>\n"
                      % (head, k, escape(title(rng, 4, 10))))
            write("\t\t\t\t</item>\n")
            left -= 1 + inner
            first += 1
        write("\t\t\t</item>\n")

    def write_group(name, leaf):
        write('\t\t<item type="block">\n\t\t\t<name>%s</name>\n\t\t\t<description>%s</description>\n'
              % (name, escape(title(rng, 2, 5))))
        for i in categories_of.get(leaf, []):
            write_category(i)

    for c in range(chapters):
        write('\t<item type="chapter">\n\t\t<name>%s</name>\n\t\t<description>%s</description>\n'
              % (ROMAN[c], escape(title(rng, 3, 7))))
        for t in range(c * top // chapters, (c + 1) * top // chapters):
            write_group("G%05d" % t, (t, None))
            for n in tops[t]:
                write_group("G%05d" % (top + n), (t, n))
                if not args.chain:
                    write("\t\t</item>\n")
            write("\t\t</item>\n" * (1 + (len(tops[t]) if args.chain else 0)))
        write("\t</item>\n")
    write("</icd_10_v2019>\n")
    out.close()


if __name__ == "__main__":
    main()
