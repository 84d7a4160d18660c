#!/usr/bin/python3
"""Writes a customer list of ROWS x 20 columns as .xlsx with openpyxl, as an agency might keep it.

usage: makebig.py OUT.xlsx [ROWS]
"""
import datetime
import random
import sys

import openpyxl

out = sys.argv[1]
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
rnd = random.Random(3)
surnames = "김이박최정강조윤장임한오서신권황안송류홍"
given = ["민준", "서연", "도윤", "지우", "하준", "서윤", "은우", "지민", "수빈", "예준"]
towns = ["서울 강남구 역삼동", "서울 마포구 서교동", "경기 성남시 분당구 정자동", "부산 해운대구 우동", "인천 연수구 송도동"]
kinds = ["아파트", "오피스텔", "빌라", "상가", "토지"]

wb = openpyxl.Workbook(write_only=True)
ws = wb.create_sheet("고객")
ws.append(["이름", "휴대폰", "전화", "팩스", "주소", "상세주소", "매물", "면적", "매매가", "보증금",
           "월세", "등록일", "만기일", "메모", "이메일", "구분", "담당", "번호", "층", "비고"])
base = datetime.date(2020, 1, 1)
for i in range(rows):
    ws.append([
        rnd.choice(surnames) + rnd.choice(given),
        "010-%04d-%04d" % (rnd.randrange(10000), rnd.randrange(10000)),
        int("2%08d" % rnd.randrange(10 ** 8)),  # a phone typed as a number
        "02)%03d-%04d" % (rnd.randrange(1000), rnd.randrange(10000)),
        rnd.choice(towns),
        "%d-%d번지 %d호" % (rnd.randrange(1, 999), rnd.randrange(1, 99), rnd.randrange(101, 1505)),
        rnd.choice(kinds),
        round(rnd.uniform(10, 200), 2),
        rnd.randrange(1, 300) * 1000000,
        rnd.randrange(0, 50) * 1000000,
        rnd.randrange(0, 300) * 10000,
        base + datetime.timedelta(days=rnd.randrange(1500)),
        base + datetime.timedelta(days=rnd.randrange(1500, 3000)),
        "전화 요망" if i % 7 == 0 else "",
        "user%d@example.com" % i,
        rnd.choice(["매도", "매수", "임대", "임차"]),
        rnd.choice(["김실장", "이과장", "박대표"]),
        i + 1,
        rnd.randrange(-2, 40),
        "" if i % 3 else "확인",
    ])
wb.save(out)
