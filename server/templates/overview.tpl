{{%AUTOESCAPE context="HTML"}}{{>HEAD}}
<h1>{{SCHOOL}} 우리 반</h1>
{{#NOTICE}}<p class="notice" role="status">{{TEXT}}</p>{{/NOTICE}}
{{#ERROR}}<p class="error" role="alert">{{TEXT}}</p>{{/ERROR}}
<section class="scroll">
<table class="class" id="class">
<thead><tr><th class="num">번호</th><th>이름</th><th class="num">학년</th><th>마지막 단계</th><th>해 본 단계</th><th class="num" title="네 가지 블록을 가진 수">블록</th><th class="num">만든 가구</th><th class="num">점수</th><th class="num">이번 주</th><th class="num">전체</th><th>마지막 접속</th></tr></thead>
<tbody>
{{#STUDENT}}<tr>
<td class="num">{{NUMBER}}</td>
<td><a href="/teacher/student/{{ID}}">{{NAME}}</a></td>
<td class="num">{{GRADE}}학년</td>
<td>{{LAST_STAGE}}</td>
<td><div class="grid" aria-label="해 본 단계">{{#GRID_ROW}}<div class="grid-row"><span class="grid-grade">{{ROW_GRADE}}</span>{{#CELL}}<span class="cell {{STATE}}" title="{{ROW_GRADE}}학년 {{STAGE}}단계"></span>{{/CELL}}</div>{{/GRID_ROW}}</div></td>
<td class="num blocks">{{BLOCKS}}</td>
<td class="num">{{PIECES}}</td>
<td class="num">{{SCORE}}</td>
<td class="num">{{WEEK}}분</td>
<td class="num">{{ALL}}분</td>
<td>{{LAST_SEEN}}</td>
</tr>
{{/STUDENT}}{{#NO_STUDENTS}}<tr><td colspan="11">아직 등록된 학생이 없어요.</td></tr>{{/NO_STUDENTS}}
</tbody>
</table>
</section>
<p><a class="button" id="download" href="/teacher/class.csv">표 내려받기 (CSV)</a></p>
<section class="panels">
<div class="panel">
<h2>게임 종료 시간</h2>
<p id="closing">{{CLOSING_TEXT}}</p>
<form method="post" action="/teacher/closing" class="closing">
<input type="hidden" name="csrf" value="{{CSRF}}">
<label>시작 <input name="start" id="closing-start" type="time" value="{{CLOSING_START}}" required></label>
<label>끝 <input name="end" id="closing-end" type="time" value="{{CLOSING_END}}" required></label>
<button type="submit" id="closing-save">저장</button>
</form>
{{#CLOSING_SET}}<form method="post" action="/teacher/closing" class="inline">
<input type="hidden" name="csrf" value="{{CSRF}}"><input type="hidden" name="clear" value="1">
<button type="submit" class="quiet">종료 시간 없애기</button>
</form>{{/CLOSING_SET}}
<p class="hint">이 시간 동안에는 게임이 스스로 끝나요. 시작이 끝보다 늦으면 자정을 넘어가요 (예: 22:00부터 07:00까지).</p>
</div>
<div class="panel">
<h2>손님 계정</h2>
{{#GUEST}}<p>아이디 <b>{{LOGIN}}</b> · 이번 주 {{WEEK}}분 · 전체 {{ALL}}분 · {{SESSIONS}}번 접속 · 마지막 접속 {{LAST_SEEN}}</p>
<p class="hint">계정이 없는 아이들이 함께 쓰는 계정이에요. 기록은 저장되지 않아요.</p>{{/GUEST}}
{{#NO_GUEST}}<p>이 학교의 손님 계정이 없어요.</p>
<p class="hint">서버에서 <code>set-guest --login 아이디 --school 학교이름</code>으로 정하면 손님도 이 학교의 종료 시간을 따라요.</p>{{/NO_GUEST}}
</div>
</section>
{{>FOOT}}
